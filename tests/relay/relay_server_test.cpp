// The relay server in-process on loopback: set-up texts, the first datagram
// discarded, destinations in order, command texts handed on (from listed
// senders only when a list is set), datagrams without text, destinations the
// system refuses, frames too large to send, and multicast both ways.
#include "relay/tracking/relay_server.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

using relaytest::GroupMember;
using relaytest::sendToGroup;
using relaytest::UdpPeer;

// An IPv4 address as the socket calls take it: its four bytes in order.
std::uint32_t networkAddress(std::array<unsigned char, 4> bytes) {
    std::uint32_t address = 0;
    std::memcpy(&address, bytes.data(), sizeof address);
    return address;
}

// The same from its value in host byte order (0x7F000001 for 127.0.0.1).
std::uint32_t networkAddress(std::uint32_t hostValue) {
    return networkAddress({static_cast<unsigned char>(hostValue >> 24), static_cast<unsigned char>(hostValue >> 16),
                           static_cast<unsigned char>(hostValue >> 8), static_cast<unsigned char>(hostValue)});
}

const std::string kIdleRecord = "6df2 1 1 [0 -1.000 6 2][0 0 0][0 0 0 0 0 0 0 0 0][0 0.00 0.00] \r\n";

class RelayServer : public testing::Test {
protected:
    void start(const std::vector<const UdpPeer*>& sinks, bool withSingle = false) {
        config.bodyIds = {1};
        std::size_t first = 0;
        if (withSingle && !sinks.empty()) {
            config.sendIp = "127.0.0.1";
            config.sendPort = sinks[0]->port();
            first = 1;
        }
        for (std::size_t i = first; i < sinks.size(); ++i)
            config.destinations.push_back({"127.0.0.1", sinks[i]->port()});
        records.resize(1);
        // A port that was free a moment ago; another one if it was taken since.
        for (int attempt = 0; attempt < 5 && !(socket && socket->isOpen()); ++attempt) {
            port = relaytest::freeUdpPort();
            out.str("");
            socket = std::make_unique<Socket>(port, out);
        }
        ASSERT_TRUE(socket->isOpen());
        runRelay();
    }
    // Reads the addresses as validate does, then starts the relay thread.
    void runRelay() {
        config.endpoints = resolveEndpoints(config);
        thread = std::thread([this] { socket->run(queue, config, records, runOut); });
    }
    void TearDown() override { stopRelay(); }
    // Ends the relay thread; what it wrote to runOut may be read after this.
    void stopRelay() {
        if (thread.joinable()) {
            socket->stop();
            thread.join();
        }
    }
    // Sends the datagram that the server discards, then a probe that must arrive.
    void prime(const UdpPeer& sink) {
        sender.sendTo(port, "discarded");
        sender.sendTo(port, "probe");
        ASSERT_EQ(sink.receive(), "probe\r\n" + kIdleRecord);
        std::string text;
        ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
        ASSERT_EQ(text, "probe");
    }

    RelayConfig config;
    ControllerRecords records;
    std::ostringstream out;
    std::ostringstream runOut;
    MessageQueue<std::string> queue;
    std::unique_ptr<Socket> socket;
    std::uint16_t port = 0;
    std::thread thread;
    UdpPeer sender;
};

TEST_F(RelayServer, SetUpTexts) {
    UdpPeer sink;
    start({&sink});
    EXPECT_EQ(out.str(), relaytest::networkStartText() + "socket success ...\n");
}

TEST_F(RelayServer, BindFailureLeavesTheSocketClosed) {
    UdpPeer taken;
    std::ostringstream text;
    // Binding 0.0.0.0 on a port held on 127.0.0.1 fails without SO_REUSEADDR.
    Socket busy(taken.port(), text);
    EXPECT_FALSE(busy.isOpen());
    EXPECT_EQ(text.str(), relaytest::networkStartText() + "socket success ...\n Failed bind() \n");
    RelayConfig unused;
    ControllerRecords none;
    busy.run(queue, unused, none, runOut);  // returns at once
    std::string anything;
    EXPECT_FALSE(queue.tryPop(anything));
}

// A port taken by another socket is said in the system's words and tried
// again on request, silently, until the other socket lets it go.
TEST_F(RelayServer, BindFailureCanBeRetriedOnceThePortIsFree) {
    auto taken = std::make_unique<UdpPeer>();
    const std::uint16_t busyPort = taken->port();
    std::ostringstream text;
    Socket busy(busyPort, text);
    ASSERT_FALSE(busy.isOpen());
    EXPECT_FALSE(busy.bindFailure().empty());
    EXPECT_FALSE(busy.retryBind());
    EXPECT_FALSE(busy.bindFailure().empty());
    taken.reset();
    EXPECT_TRUE(busy.retryBind());
    EXPECT_TRUE(busy.isOpen());
    EXPECT_TRUE(busy.bindFailure().empty());
    EXPECT_EQ(text.str(), relaytest::networkStartText() + "socket success ...\n Failed bind() \n");
}

TEST_F(RelayServer, FirstDatagramIsDiscarded) {
    UdpPeer sink;
    start({&sink});
    sender.sendTo(port, "exit");
    sender.sendTo(port, "fr 1\r\n");
    ASSERT_EQ(sink.receive(), "fr 1\r\n" + kIdleRecord);
    std::string text;
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
    EXPECT_EQ(text, "fr 1\r\n");
    EXPECT_FALSE(queue.tryPop(text));
}

TEST_F(RelayServer, SingleDestinationFirstThenTheList) {
    UdpPeer a, b, c;
    start({&a, &b, &c}, true);
    ASSERT_EQ(config.sendPort, a.port());
    sender.sendTo(port, "x");
    sender.sendTo(port, "fr 2");
    for (const UdpPeer* sink : {&a, &b, &c}) EXPECT_EQ(sink->receive(), "fr 2\r\n" + kIdleRecord);
}

TEST_F(RelayServer, SameDestinationTwiceGetsTwoCopies) {
    UdpPeer a;
    start({&a, &a});
    prime(a);
    ASSERT_EQ(a.receive(), "probe\r\n" + kIdleRecord);  // the second copy of the probe
    sender.sendTo(port, "fr 3");
    EXPECT_EQ(a.receive(), "fr 3\r\n" + kIdleRecord);
    EXPECT_EQ(a.receive(), "fr 3\r\n" + kIdleRecord);
}

TEST_F(RelayServer, ShortTextsAreHandedOnLongOnesNot) {
    UdpPeer sink;
    start({&sink});
    prime(sink);
    const std::string fortyNine(49, 'a');
    const std::string fifty(50, 'b');
    sender.sendTo(port, fifty);
    sender.sendTo(port, fortyNine);
    const char withZero[] = "exit\0 and more bytes after the zero byte, many of them";
    sender.sendTo(port, std::string(withZero, sizeof withZero - 1));
    ASSERT_TRUE(sink.receive());
    ASSERT_TRUE(sink.receive());
    ASSERT_EQ(sink.receive(), "exit\r\n" + kIdleRecord);
    // Texts are handed on after the frame went out: wait for them.
    std::string text;
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
    EXPECT_EQ(text, fortyNine);
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
    EXPECT_EQ(text, "exit");
    EXPECT_FALSE(queue.tryPop(text));
}

TEST_F(RelayServer, EmptyDatagramSendsNothingAgain) {
    UdpPeer sink;
    start({&sink});
    prime(sink);
    sender.sendTo(port, "");
    sender.sendTo(port, "fr 4");
    // The empty datagram must not resend the probe still in the buffer.
    EXPECT_EQ(sink.receive(), "fr 4\r\n" + kIdleRecord);
    std::string text;
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
    EXPECT_EQ(text, "fr 4");
}

TEST_F(RelayServer, UnreachableDestinationDoesNotDisturbOthers) {
    UdpPeer sink;
    std::uint16_t closedPort = 0;
    {
        UdpPeer gone;
        closedPort = gone.port();
    }
    config.destinations.push_back({"127.0.0.1", closedPort});
    start({&sink});
    prime(sink);
    for (int i = 0; i < 5; ++i) {
        sender.sendTo(port, "fr " + std::to_string(i));
        EXPECT_EQ(sink.receive(), "fr " + std::to_string(i) + "\r\n" + kIdleRecord);
    }
}

TEST_F(RelayServer, FrameTooLargeToSendIsReportedAtMostOnceASecond) {
    UdpPeer sink;
    start({&sink});
    prime(sink);
    // Bare line feeds become CR LF: 60,000 bytes in, 90,000 and more out.
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "a\n";
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) sender.sendTo(port, lines);
    sender.sendTo(port, "fr 5");
    // Handled in order: once this arrives the others were dealt with.
    ASSERT_EQ(sink.receive(), "fr 5\r\n" + kIdleRecord);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stopRelay();
    const std::string text = runOut.str();
    const std::string line = "frame of 90065 bytes not sent: larger than a UDP datagram\n";
    ASSERT_TRUE(text.starts_with(line)) << text;
    const auto count = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_LE(count, 1 + seconds) << text;
}

TEST_F(RelayServer, RefusedDestinationIsReportedAndTheOthersStillServed) {
    UdpPeer before, after;
    config.destinations.push_back({"127.0.0.1", before.port()});
    config.destinations.push_back({"127.0.0.1", 0});  // the system refuses port 0
    start({&after});
    sender.sendTo(port, "discarded");
    for (int i = 0; i < 3; ++i) {
        sender.sendTo(port, "fr " + std::to_string(i));
        EXPECT_EQ(before.receive(), "fr " + std::to_string(i) + "\r\n" + kIdleRecord);
        EXPECT_EQ(after.receive(), "fr " + std::to_string(i) + "\r\n" + kIdleRecord);
    }
    stopRelay();
    const std::string text = runOut.str();
    EXPECT_TRUE(text.starts_with("frame not sent to 1 of 3 destinations\n")) << text;
}

TEST_F(RelayServer, CommandSendersListRestrictsCommands) {
    UdpPeer allowed(0x7F000002);  // 127.0.0.2
    {
        // Wine binds such a socket to its interface and sends from 127.0.0.1.
        UdpPeer probe;
        std::uint32_t from = 0;
        allowed.sendTo(probe.port(), "probe");
        ASSERT_TRUE(probe.receive(relaytest::kEventTimeout, &from));
        if (from != 0x7F000002)
            GTEST_SKIP() << "this system does not send from 127.0.0.2 (relay_wine_e2e covers commandips there)";
    }
    UdpPeer sink;
    config.commandIps = {"127.0.0.2"};
    start({&sink});
    allowed.sendTo(port, "discarded");
    sender.sendTo(port, "exit");  // from 127.0.0.1: relayed, not a command
    ASSERT_EQ(sink.receive(), "exit\r\n" + kIdleRecord);
    allowed.sendTo(port, "commexit");
    ASSERT_EQ(sink.receive(), "commexit\r\n" + kIdleRecord);
    std::string text;
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text); }));
    EXPECT_EQ(text, "commexit");
    EXPECT_FALSE(queue.tryPop(text));
}

// A flood of commands from a sender not in commandips gives at most one line
// a second; each line says how many went unlogged since the one before, so
// that every refused command is still counted.
TEST_F(RelayServer, IgnoredCommandLinesAreRateLimitedWithACount) {
    UdpPeer sink;
    config.commandIps = {"192.0.2.7"};  // nobody on this machine
    start({&sink});
    sender.sendTo(port, "discarded");
    constexpr int kFlood = 300;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kFlood; ++i) {
        sender.sendTo(port, "exit");
        // Relayed like any frame: taking each keeps the socket buffers small.
        ASSERT_TRUE(sink.receive());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stopRelay();
    const std::string text = runOut.str();
    const std::regex line(
        "command exit from 127\\.0\\.0\\.1 ignored: not in commandips"
        "(?: \\(and ([0-9]+) more since the last such line\\))?\n");
    int lines = 0;
    long counted = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        ++lines;
        counted += 1 + ((*it)[1].matched ? std::stol((*it)[1].str()) : 0);
    }
    EXPECT_GE(lines, 1) << text;
    EXPECT_LE(lines, 1 + seconds) << text;
    // The last line cannot know of those that came after it.
    EXPECT_LE(counted, kFlood);
    EXPECT_TRUE(text.starts_with("command exit from 127.0.0.1 ignored: not in commandips\n")) << text;
}

// maxrate: every frame that arrives is counted, dropped ones too, and a
// command from an allowed sender always gets through.
TEST_F(RelayServer, MaxRateCountsEveryDropAndLetsCommandsThrough) {
    UdpPeer sink;
    RelayHealth health;
    health.prepare(1, 0);
    config.maxRate = 1;
    config.commandIps = {"127.0.0.1"};
    for (int attempt = 0; attempt < 5 && !(socket && socket->isOpen()); ++attempt)
        socket = std::make_unique<Socket>(port = relaytest::freeUdpPort(), out);
    ASSERT_TRUE(socket->isOpen());
    socket->reportTo(health);
    config.bodyIds = {1};
    records.resize(1);
    config.destinations.push_back({"127.0.0.1", sink.port()});
    runRelay();
    sender.sendTo(port, "discarded");
    constexpr std::uint64_t kFrames = 200;
    for (std::uint64_t i = 0; i < kFrames; ++i) sender.sendTo(port, "fr " + std::to_string(i));
    sender.sendTo(port, "exit");
    // Admitted frames are short texts as well and come first.
    std::string text;
    ASSERT_TRUE(relaytest::waitUntil([&] { return queue.tryPop(text) && text == "exit"; }));
    ASSERT_TRUE(relaytest::waitUntil([&] { return health.framesReceived.load() == kFrames + 1; }))
        << health.framesReceived.load();
    const std::uint64_t dropped = health.framesDropped.load();
    EXPECT_GE(dropped, 1u);
    // What was not dropped went out, the command with it.
    EXPECT_EQ(health.datagramsSent.load(), kFrames + 1 - dropped);
}

// A destination that is the relay's own port on this machine would send
// every frame back to the relay, growing by a record each round: it is
// refused with a line, and the other destinations get each frame once.
TEST_F(RelayServer, OwnListeningPortIsRefusedAsADestination) {
    UdpPeer sink;
    for (int attempt = 0; attempt < 5 && !(socket && socket->isOpen()); ++attempt) {
        port = relaytest::freeUdpPort();
        socket = std::make_unique<Socket>(port, out);
    }
    ASSERT_TRUE(socket->isOpen());
    config.bodyIds = {1};
    records.resize(1);
    config.destinations.push_back({"127.0.0.1", port});
    config.destinations.push_back({"127.0.0.1", sink.port()});
    runRelay();
    sender.sendTo(port, "discarded");
    sender.sendTo(port, "fr 1");
    EXPECT_EQ(sink.receive(), "fr 1\r\n" + kIdleRecord);
    sender.sendTo(port, "fr 2");
    // Not the first frame come round again with a second record.
    EXPECT_EQ(sink.receive(), "fr 2\r\n" + kIdleRecord);
    stopRelay();
    EXPECT_EQ(runOut.str(),
              "[UDP SEND] 127.0.0.1:" + std::to_string(port) + " refused: it is this relay's own listening port.\n");
}

TEST_F(RelayServer, MulticastDestinationAndListeningGroup) {
    const char* const sendGroup = "239.255.71.1";
    const char* const listenGroup = "239.255.71.2";
    const std::uint16_t sinkPort = relaytest::freeUdpPort();
    GroupMember sink(sendGroup, sinkPort);
    if (!sink.joined()) GTEST_SKIP() << "this machine has no interface for multicast";
    sendToGroup(sendGroup, sinkPort, "probe");
    if (!sink.receive(std::chrono::milliseconds(2000))) GTEST_SKIP() << "multicast is not looped back on this machine";

    config.destinations.push_back({sendGroup, sinkPort});
    config.sendTtl = 3;
    config.listenIp = listenGroup;
    start({});
    // The relay joins its listening group as its thread starts: send until
    // frames sent there arrive (the first one is discarded anyway).
    std::optional<std::pair<std::string, int>> frame;
    ASSERT_TRUE(relaytest::waitUntil([&] {
        sendToGroup(listenGroup, port, "fr 6");
        frame = sink.receive(std::chrono::milliseconds(200));
        return frame.has_value();
    }));
    EXPECT_EQ(frame->first, "fr 6\r\n" + kIdleRecord);
    EXPECT_EQ(frame->second, 3);  // the [UDP SEND] ttl
}

TEST(RelayDestinations, OrderAndUnconvertibleAddressesLeftOut) {
    RelayConfig config;
    config.sendIp = "10.1.2.3";
    config.sendPort = 70000;  // low 16 bits
    config.destinations = {{"999.0.0.1", 5000}, {"127.0.0.1", 6000}};
    const std::vector<Ipv4Endpoint> list = buildDestinationList(config);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].port, 70000 & 0xFFFF);
    EXPECT_EQ(list[0].address, networkAddress({10, 1, 2, 3}));
    EXPECT_EQ(list[1].port, 6000);
    EXPECT_EQ(list[1].address, networkAddress({127, 0, 0, 1}));

    config.sendPort = 0;  // no single destination
    EXPECT_EQ(buildDestinationList(config).size(), 1u);
}

}  // namespace

namespace {

TEST(RelayAddresses, DottedQuadTextAndMulticastRange) {
    const struct {
        const char* text;
        bool converts;
        std::uint32_t hostValue;
    } table[] = {{"127.0.0.1", true, 0x7F000001},
                 {"0.0.0.0", true, 0},
                 {"255.255.255.255", true, 0xFFFFFFFF},
                 {"10.1.2.3", true, 0x0A010203},
                 {"999.0.0.1", false, 0},
                 {"256.1.1.1", false, 0},
                 {"1.2.3", false, 0},
                 {"1.2.3.4.5", false, 0},
                 {"1.2.3.4 ", false, 0},
                 {" 1.2.3.4", false, 0},
                 {"01.2.3.4", false, 0},
                 {"1..3.4", false, 0},
                 {"", false, 0},
                 {"1.2.3.-4", false, 0},
                 {"0x1.2.3.4", false, 0}};
    for (const auto& row : table) {
        std::uint32_t address = 0;
        EXPECT_EQ(parseIpv4(row.text, address), row.converts) << row.text;
        if (row.converts) {
            EXPECT_EQ(address, networkAddress(row.hostValue)) << row.text;
        }
    }
    for (const char* group : {"224.0.0.1", "239.255.255.255", "230.1.2.3"}) {
        std::uint32_t address = 0;
        ASSERT_TRUE(parseIpv4(group, address));
        EXPECT_TRUE(isMulticast(address)) << group;
    }
    for (const char* other : {"223.255.255.255", "240.0.0.0", "127.0.0.1"}) {
        std::uint32_t address = 0;
        ASSERT_TRUE(parseIpv4(other, address));
        EXPECT_FALSE(isMulticast(address)) << other;
    }
}

}  // namespace
