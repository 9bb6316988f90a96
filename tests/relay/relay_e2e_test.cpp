// End-to-end runs of the real skerrit program: started as a process in a
// temporary folder with its config.ini, controllers on pseudo-terminals,
// frames and commands over loopback UDP, and what a user would see: standard
// output, standard error, the frames at the destinations and the exit code.
#include "tests/relay/relay_test_pty.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using relaytest::FakeController;
using relaytest::TempDir;
using relaytest::UdpPeer;
using relaytest::waitUntil;

const std::string kIdleEntryPose = "[0 0 0][0 0 0 0 0 0 0 0 0]";

class Skerrit {
public:
    // `environment` ("NAME=value") is added to the relay's environment.
    // `asNobody`: when run as root, the relay runs as the user nobody, to
    // whom a file of mode 000 is unreadable as it is to any user.
    Skerrit(const fs::path& dir, const std::vector<std::string>& environment = {}, bool asNobody = false) : dir_(dir) {
        const std::string out = (dir / "stdout.txt").string();
        const std::string err = (dir / "stderr.txt").string();
        const std::string where = dir.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (outFd < 0 || errFd < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            const int nullFd = ::open("/dev/null", O_RDONLY);
            ::dup2(nullFd, 0);
            for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
            ::execl(SKERRIT_PATH, SKERRIT_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Skerrit() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Skerrit(const Skerrit&) = delete;
    Skerrit& operator=(const Skerrit&) = delete;

    std::string out() const { return relaytest::readFile(dir_ / "stdout.txt"); }
    pid_t pid() const { return pid_; }

    // How many threads the process runs now.
    std::size_t threadCount() const {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/task", error), end; !error && it != end;
             it.increment(error))
            ++count;
        return count;
    }
    std::string err() const { return relaytest::readFile(dir_ / "stderr.txt"); }

    bool waitForOut(const std::string& text) const {
        return waitUntil([&] { return out().find(text) != std::string::npos || !running(); }) &&
               out().find(text) != std::string::npos;
    }

    bool running() const {
        if (exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }

    // The exit code once the process has ended, or -1 on time-out.
    int waitForExit() const {
        if (!waitUntil([&] { return !running(); })) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    mutable bool exited_ = false;
    mutable int status_ = 0;
};

std::string startUpLines(int links, bool icon = false) {
    std::string lines = "Read ConfigFile successful.\nWindow Minimize successful.\n";
    if (icon) lines += "Set Icon successful.\n";
    for (int i = 0; i < links; ++i) lines += "comms.push_back start\ncomms.push_back end\n";
    return lines +
           "Create Com successful\nsocket success ...\nsocket init successful.\nCreate Socket successful\n"
           "Working.............\n";
}

// Standard output without the reader's own line, which may come before or
// after the main thread's "com thread create successful.".
std::string withoutThreadLine(std::string text) {
    const std::string line = "com thread create successful.\n";
    const std::size_t at = text.find(line);
    if (at != std::string::npos) text.erase(at, line.size());
    return text;
}

class RelayEndToEnd : public testing::Test {
protected:
    // Starts skerrit on a free port with `config` ("{PORT}" stands for the
    // listening port) and waits until it works. A port taken in the meantime
    // is retried on another.
    void start(const std::string& config) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = relaytest::freeUdpPort();
            relaytest::writeFile(dir.path() / "config.ini",
                                 std::regex_replace(config, std::regex("\\{PORT\\}"), std::to_string(port)));
            relay = std::make_unique<Skerrit>(dir.path(), environment);
            // A relay whose port was taken in the meantime waits for it.
            ASSERT_TRUE(waitUntil([&] {
                const std::string out = relay->out();
                return out.find("Working.............\n") != std::string::npos ||
                       out.find("Failed bind()") != std::string::npos || !relay->running();
            })) << relay->out();
            if (relay->out().find("Failed bind()") == std::string::npos) return;
            relay.reset();
        }
        FAIL() << "no free port";
    }

    // The first datagram is discarded; a probe proves the relay is live.
    void prime(const UdpPeer& sink) {
        sender.sendTo(port, "primer");
        sender.sendTo(port, "probe");
        ASSERT_TRUE(sink.receive());
    }

    void sendCommand(const std::string& text) { sender.sendTo(port, text); }

    TempDir dir;
    std::vector<std::string> environment;  // for the relay, set before start()
    std::uint16_t port = 0;
    std::unique_ptr<Skerrit> relay;
    UdpPeer sender;
};

TEST_F(RelayEndToEnd, InvalidConfigurationEndsAtOnce) {
    relaytest::writeFile(
        dir.path() / "config.ini",
        "[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "[UDP SEND] ips count dont match ports count.\nConfigFile Error.\n");
    EXPECT_EQ(relay.err(), "");
}

TEST_F(RelayEndToEnd, ViewerTextsThenControllerFailure) {
    relaytest::writeFile(dir.path() / "config.ini",
                         "[FixedViewer]\nenable = 1\npos = a,1,b\n[COM PORT]\nports = COM0\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(),
              "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\n"
              "[COM PORT] ports error: \"COM0\" is not a serial port (COM and a number, or a device path).\n"
              "ConfigFile Error.\n");
}

TEST_F(RelayEndToEnd, MissingConfigFile) {
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "cannot read config.ini: No such file or directory\nConfigFile Error.\n");
    EXPECT_EQ(relay.err(), "");
}

// A file the relay's user may not read is named with the reason, not taken
// for a file without a controller.
TEST_F(RelayEndToEnd, UnreadableConfigFileIsNamedWithItsReason) {
    relaytest::writeFile(dir.path() / "config.ini", "[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n");
    fs::permissions(dir.path() / "config.ini", fs::perms::none);
    Skerrit relay(dir.path(), {}, true);
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "cannot read config.ini: Permission denied\nConfigFile Error.\n");
}

TEST_F(RelayEndToEnd, StartUpLinesAndExit) {
    FakeController controller;
    start("[UDP LISTENING]\nport = {PORT}\n[COM PORT]\nports = " + controller.path() +
          ",COM150\n[BODYIDS]\nART = 1,2\n");
    const std::string out = relay->out();
    EXPECT_EQ(withoutThreadLine(out), startUpLines(2));
    EXPECT_LT(out.find("com thread create successful.\n"), out.find("Create Com successful"));
    EXPECT_EQ(relay->err(), "ERROR: Handle was not attached.Reason : COM150 not available\n");

    sendCommand("exit");  // the first datagram: discarded, not a command
    sendCommand("EXIT");
    sendCommand("exit ");
    sendCommand("exit");
    ASSERT_TRUE(relay->waitForOut("~Socket() exc\n")) << relay->out();
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_EQ(withoutThreadLine(relay->out()),
              startUpLines(2) + "command exit from 127.0.0.1\nreceive:exit\n~Socket() exc\n");
}

TEST_F(RelayEndToEnd, IconFileAddsItsLine) {
    // A minimal icon header: reserved 0, type 1, one image.
    relaytest::writeFile(dir.path() / "app.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
    FakeController controller;
    start("[UDP LISTENING]\nport = {PORT}\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    EXPECT_EQ(withoutThreadLine(relay->out()), startUpLines(1, true));
}

TEST_F(RelayEndToEnd, WorkedExampleThroughTheProgram) {
    FakeController controller;
    UdpPeer single, listed;
    start(
        "[UDP LISTENING]\nip = 0.0.0.0\nport = {PORT}\n"
        "[UDP SEND]\nip = 127.0.0.1\nport = " +
        std::to_string(single.port()) +
        "\n"
        "ips = 127.0.0.1\nports = " +
        std::to_string(listed.port()) +
        "\n"
        "[COM PORT]\nports = " +
        controller.path() +
        "\n[BODYIDS]\nART = 2\n[SRC_IDS]\nART = 1,2\n[DEST_ID]\nART = 3\n"
        "[FixedViewer]\nenable = 1\npos = 0,1600,0\nrot = 1,0,0,0,1,0,0,0,1\n");
    controller.send("Key1 Pressed\r\nKey3 Pressed\r\nJoystick_X 57\r\nJoystick_Y -100\r\n");
    ASSERT_TRUE(relay->waitForOut("Joystick_Y -100\r\n\n"));
    EXPECT_NE(relay->out().find("Com receive:\nKey1 Pressed\r\nKey3 Pressed\r\nJoystick_X 57\r\nJoystick_Y -100\r\n\n"),
              std::string::npos);

    const std::string p0 = "[10.5 20.5 30.5 0.0 0.0 90.0][0.0 -1.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0]";
    const std::string p1 = "[100.0 200.0 300.0 1.0 2.0 3.0][1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0]";
    const std::string sixD = "6d 2 [0 1.000]" + p0 + " [1 0.950]" + p1;
    const std::string frame = "fr 1021\n6dcal 2\n" + sixD + "\n3d 0\n";
    const std::string record = "6df2 1 1 [0 1.000 6 2]" + p1 + "[5 0.57 -1.00] \r\n";

    sendCommand(frame);  // the first datagram is dropped
    sendCommand(frame);
    const std::string expected =
        "fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]" + p0 + " [1 0.950]" + p1 + " [2 1.000]" + p0 + "\r\n3d 0\r\n" + record;
    EXPECT_EQ(single.receive(), expected);
    EXPECT_EQ(listed.receive(), expected);

    controller.send("Key6 Pressed\r\nKey6 Released\r\nKey6 Pressed\r\nKey6 Released\r\n");
    ASSERT_TRUE(relay->waitForOut("Key6 Pressed\r\nKey6 Released\r\n\n"));
    // The four lines may come in one read or several; wait for the last.
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = relay->out();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = out.find("Key6 Released", at)) != std::string::npos; ++at) ++count;
        return count == 2;
    }));
    sendCommand(frame);
    const std::string viewer = "fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]" + p0 + " [1 0.950]" + p1 +
                               " [2 1.000][0 1600 0][1 0 0 0 1 0 0 0 1]\r\n3d 0\r\n" + record;
    EXPECT_EQ(single.receive(), viewer);
    EXPECT_EQ(listed.receive(), viewer);
}

TEST_F(RelayEndToEnd, SeveralDestinationsAndAnUnconvertibleOne) {
    FakeController controller;
    UdpPeer a, b, c;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(a.port()) +
          "\nips = 127.0.0.1,999.0.0.1,127.0.0.1\nports = " + std::to_string(b.port()) + "," +
          std::to_string(b.port()) + "," + std::to_string(c.port()) + "\n[COM PORT]\nports = " + controller.path() +
          "\n[BODYIDS]\nART = 1\n");
    sendCommand("primer");
    const std::string frame = "fr 7\r\n";
    sendCommand(frame);
    const std::string expected = "fr 7\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[0 0.00 0.00] \r\n";
    EXPECT_EQ(a.receive(), expected);
    EXPECT_EQ(b.receive(), expected);
    EXPECT_EQ(c.receive(), expected);
    // 999.0.0.1 goes nowhere, not even to this host: b gets exactly one copy.
    sendCommand("fr 8");
    EXPECT_EQ(b.receive(), "fr 8\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[0 0.00 0.00] \r\n");
    // Nothing is sent back to a sender that is not a destination.
    EXPECT_FALSE(sender.receive(std::chrono::milliseconds(200)));
}

TEST_F(RelayEndToEnd, CommexitFreezesControllersThenExit) {
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
          "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    prime(sink);
    controller.send("Key2 Pressed\r\nJoystick_X 250\r\n");
    ASSERT_TRUE(relay->waitForOut("Joystick_X 250\r\n\n"));

    const std::size_t threads = relay->threadCount();
    sendCommand("commexit");
    EXPECT_EQ(sink.receive(), "commexit\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    ASSERT_TRUE(relay->waitForOut("receive:commexit\n"));
    // The controller reader ends; only then is later input sure to be unread.
    ASSERT_TRUE(waitUntil([&] { return relay->threadCount() == threads - 1; })) << threads;
    controller.send("Key2 Released\r\nJoystick_X 0\r\n");  // nobody reads it any more
    sendCommand("commexit");
    EXPECT_TRUE(sink.receive());
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = relay->out();
        return out.find("receive:commexit\n") != out.rfind("receive:commexit\n");
    }));

    sendCommand("fr 9");
    EXPECT_EQ(sink.receive(), "fr 9\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    EXPECT_EQ(relay->out().find("Key2 Released"), std::string::npos);

    sendCommand("exit");
    EXPECT_EQ(sink.receive(), "exit\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_TRUE(
        relay->out().ends_with("command commexit from 127.0.0.1\nreceive:commexit\n"
                               "command exit from 127.0.0.1\nreceive:exit\n~Socket() exc\n"))
        << relay->out();
}

TEST_F(RelayEndToEnd, UnpluggedControllerKeepsItsLastValues) {
    FakeController first, second;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
          "\n[COM PORT]\nports = " + first.path() + "," + second.path() + "\n[BODYIDS]\nART = 1,1\n");
    prime(sink);
    first.send("Key1 Pressed\r\n");
    ASSERT_TRUE(relay->waitForOut("Key1 Pressed"));
    first.hangUp();
    second.send("Key5 Pressed\r\n");
    ASSERT_TRUE(relay->waitForOut("Key5 Pressed"));
    sendCommand("fr 1");
    EXPECT_EQ(sink.receive(), "fr 1\r\n6df2 2 2 [0 -1.000 6 2]" + kIdleEntryPose + "[1 0.00 0.00] [1 -1.000 6 2]" +
                                  kIdleEntryPose + "[16 0.00 0.00] \r\n");
    sendCommand("exit");
    EXPECT_EQ(relay->waitForExit(), 0);
}

// A relay that cannot bind its port says why and never says it works: no
// "socket init successful.", no relaying. The wait can be ended.
TEST_F(RelayEndToEnd, PortInUseIsReportedAndRelayingStops) {
    UdpPeer holder;  // holds the listening port on the loopback address
    FakeController controller;
    relaytest::writeFile(dir.path() / "config.ini", "[UDP LISTENING]\nport = " + std::to_string(holder.port()) +
                                                        "\n[COM PORT]\nports = " + controller.path() +
                                                        "\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n");
    Skerrit relay(dir.path());
    const std::string waiting =
        "not relaying: UDP port " + std::to_string(holder.port()) + " cannot be bound: Address already in use";
    ASSERT_TRUE(relay.waitForOut("status: " + waiting + "\n")) << relay.out();
    EXPECT_EQ(withoutThreadLine(relay.out()),
              "Read ConfigFile successful.\nWindow Minimize successful.\ncomms.push_back start\ncomms.push_back end\n"
              "Create Com successful\nsocket success ...\n Failed bind() \n" +
                  waiting + "; trying again every 5 s\nstatus: " + waiting + "\n");
    EXPECT_TRUE(relay.running());
    // Stoppable while it waits.
    ::kill(relay.pid(), SIGTERM);
    EXPECT_EQ(relay.waitForExit(), 128 + SIGTERM);
}

// One UDP datagram with a source address of our choosing, written through a
// raw socket as any host on the network could. Root only.
bool sendForged(std::uint32_t sourceHost, std::uint16_t sourcePort, std::uint16_t port, const std::string& data) {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0) return false;
    std::string packet(sizeof(iphdr) + sizeof(udphdr) + data.size(), '\0');
    iphdr ip{};
    ip.version = 4;
    ip.ihl = sizeof(iphdr) / 4;
    ip.ttl = 64;
    ip.protocol = IPPROTO_UDP;
    ip.tot_len = htons(static_cast<std::uint16_t>(packet.size()));
    ip.saddr = htonl(sourceHost);
    ip.daddr = htonl(relaytest::kLoopbackHost);
    udphdr udp{};
    udp.source = htons(sourcePort);
    udp.dest = htons(port);
    udp.len = htons(static_cast<std::uint16_t>(sizeof(udphdr) + data.size()));
    udp.check = 0;  // no checksum: allowed over IPv4
    std::memcpy(packet.data(), &ip, sizeof ip);
    std::memcpy(packet.data() + sizeof ip, &udp, sizeof udp);
    std::memcpy(packet.data() + sizeof ip + sizeof udp, data.data(), data.size());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(relaytest::kLoopbackHost);
    const bool sent = ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                               sizeof to) == static_cast<ssize_t>(packet.size());
    ::close(fd);
    return sent;
}

// What commandips is worth: it checks the source address, which any host can
// write. A command from a stranger is logged with its sender and ignored; the
// same command under a forged 127.0.0.1 stops the relay, and the log names
// the (forged) sender.
TEST_F(RelayEndToEnd, ForgedSourceCommandsAndTheirLog) {
    if (::geteuid() != 0) GTEST_SKIP() << "a raw socket needs root";
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\ncommandips = 127.0.0.1\n[UDP SEND]\nip = 127.0.0.1\nport = " +
          std::to_string(sink.port()) + "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    prime(sink);
    const std::uint32_t stranger = 0xC0000207;  // 192.0.2.7, a documentation address
    ASSERT_TRUE(sendForged(stranger, 40000, port, "exit"));
    ASSERT_TRUE(sink.receive());
    ASSERT_TRUE(relay->waitForOut("command exit from 192.0.2.7 ignored: not in commandips\n")) << relay->out();
    EXPECT_TRUE(relay->running());
    EXPECT_EQ(relay->out().find("receive:exit"), std::string::npos);

    ASSERT_TRUE(sendForged(relaytest::kLoopbackHost, 40000, port, "exit"));
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_TRUE(relay->out().ends_with("command exit from 127.0.0.1\nreceive:exit\n~Socket() exc\n")) << relay->out();
}

// A hop count the system cannot take stops the start with its reason.
TEST_F(RelayEndToEnd, TtlOutOfRangeIsAConfigurationError) {
    relaytest::writeFile(
        dir.path() / "config.ini",
        "[UDP SEND]\nip = 239.1.1.1\nport = 5001\nttl = 300\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "[UDP SEND] ttl error: 300 is not 0 to 255.\nConfigFile Error.\n");
}

// maxrate: beyond the rate, frames are dropped and the count said once a
// second. 30 datagrams sent at once arrive well within one second.
TEST_F(RelayEndToEnd, MaxRateDropsExcessFramesAndSaysSo) {
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\nmaxrate = 5\n[UDP SEND]\nip = 127.0.0.1\nport = " +
          std::to_string(sink.port()) + "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    sender.sendTo(port, "primer");
    for (int i = 0; i < 30; ++i) sender.sendTo(port, "fr " + std::to_string(i));
    ASSERT_TRUE(relay->waitForOut(" frames dropped (more than 5 a second)\n")) << relay->out();
    int relayed = 0;
    while (sink.receive(std::chrono::milliseconds(500))) ++relayed;
    EXPECT_GE(relayed, 1);
    EXPECT_LT(relayed, 30);
}

}  // namespace

namespace {

// A unix datagram socket standing for systemd's notification socket.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path.string()) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { ::close(fd_); }
    const std::string& path() const { return path_; }

    // The next message that starts with `prefix`, others skipped.
    std::optional<std::string> waitFor(const std::string& prefix) {
        const auto end = std::chrono::steady_clock::now() + relaytest::kEventTimeout;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            std::string message(buffer, static_cast<std::size_t>(n));
            received.push_back(message);
            if (message.starts_with(prefix)) return message;
        }
        return std::nullopt;
    }
    std::vector<std::string> received;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

TEST_F(RelayEndToEnd, StatusLinesAndServiceNotifications) {
    NotifySocket manager(dir.path() / "notify");
    environment = {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=400000"};
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
          "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n");
    ASSERT_TRUE(manager.waitFor("READY=1"));
    ASSERT_TRUE(manager.waitFor("WATCHDOG=1"));
    ASSERT_TRUE(manager.waitFor("WATCHDOG=1"));

    prime(sink);
    controller.send("Key1 Pressed\r\n");
    sendCommand("fr 4711\r\n6d 0\r\n");
    ASSERT_TRUE(sink.receive());
    // The figures depend on when the line falls; the newest counter does not.
    ASSERT_TRUE(relay->waitForOut("newest fr 4711;")) << relay->out();
    const auto status = manager.waitFor("STATUS=status: frames in");
    ASSERT_TRUE(status);
    const std::string out = relay->out();
    const std::regex line("status: frames in [0-9.]+/s, out [0-9.]+/s; not sent 127\\.0\\.0\\.1:" +
                          std::to_string(sink.port()) + " 0 too large 0 errors; newest fr [0-9]+; " +
                          controller.path() + " open [0-9.]+ lines/s, last ([0-9.]+ s ago|never)\n");
    EXPECT_TRUE(std::regex_search(out, line)) << out;
    // The per-frame and start-up lines are unchanged around it.
    EXPECT_EQ(withoutThreadLine(out).find(startUpLines(1)), 0u) << out;

    sendCommand("exit");
    ASSERT_TRUE(manager.waitFor("STOPPING=1"));
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_NE(relay->out().find("receive:exit\n"), std::string::npos);
}

TEST_F(RelayEndToEnd, StatusLinesOffWithZero) {
    FakeController controller;
    start("[UDP LISTENING]\nport = {PORT}\n[COM PORT]\nports = " + controller.path() +
          "\n[BODYIDS]\nART = 1\n[General]\nstatus = 0\n");
    // Two seconds cover two lines at the shortest interval; none may come.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sendCommand("primer");
    sendCommand("exit");
    ASSERT_TRUE(relay->waitForOut("~Socket() exc\n"));
    EXPECT_EQ(withoutThreadLine(relay->out()),
              startUpLines(1) + "command exit from 127.0.0.1\nreceive:exit\n~Socket() exc\n");
}

// The manager hears nothing of readiness or health while the port is taken:
// only why the relay does not relay. Once the other socket lets the port go,
// the relay binds it, says "socket init successful." and then READY=1.
TEST_F(RelayEndToEnd, NoReadyNorWatchdogWhileThePortIsTaken) {
    NotifySocket manager(dir.path() / "notify");
    auto holder = std::make_unique<UdpPeer>();
    port = holder->port();
    FakeController controller;
    UdpPeer sink;
    relaytest::writeFile(dir.path() / "config.ini",
                         "[UDP LISTENING]\nport = " + std::to_string(port) + "\n[UDP SEND]\nip = 127.0.0.1\nport = " +
                             std::to_string(sink.port()) + "\n[COM PORT]\nports = " + controller.path() +
                             "\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n");
    relay = std::make_unique<Skerrit>(
        dir.path(), std::vector<std::string>{"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=200000"});
    const std::string waiting =
        "not relaying: UDP port " + std::to_string(port) + " cannot be bound: Address already in use";
    ASSERT_TRUE(manager.waitFor("STATUS=" + waiting));
    // A status line comes after a second: five watchdog intervals went by.
    ASSERT_TRUE(relay->waitForOut("status: " + waiting + "\n")) << relay->out();
    ASSERT_TRUE(manager.waitFor("STATUS=" + waiting));
    for (const std::string& message : manager.received) {
        EXPECT_NE(message, "READY=1");
        EXPECT_NE(message, "WATCHDOG=1");
    }
    EXPECT_EQ(relay->out().find("socket init successful."), std::string::npos);

    holder.reset();
    ASSERT_TRUE(manager.waitFor("READY=1"));
    ASSERT_TRUE(relay->waitForOut("Working.............\n"));  // lines are written by a thread of their own
    const std::string out = relay->out();
    const std::size_t bound = out.find("socket init successful.\nCreate Socket successful\nWorking.............\n");
    EXPECT_NE(bound, std::string::npos) << out;
    EXPECT_GT(bound, out.find(waiting)) << out;
    prime(sink);
    ASSERT_TRUE(manager.waitFor("WATCHDOG=1"));
    sendCommand("exit");
    EXPECT_EQ(relay->waitForExit(), 0);
}

// Under a service manager an invalid file ends with EX_CONFIG, which the
// manager does not restart, and the reason is the relay's last status.
TEST_F(RelayEndToEnd, ConfigErrorUnderAServiceManagerEndsWithExConfig) {
    NotifySocket manager(dir.path() / "notify");
    relaytest::writeFile(dir.path() / "config.ini", "[COM PORT]\nports = COM1,COM2\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path(), {"NOTIFY_SOCKET=" + manager.path()});
    EXPECT_EQ(relay.waitForExit(), 78);
    const std::string reason = "[COM PORT] ports count (2) dont match [BODYIDS] ART count (1).";
    EXPECT_EQ(relay.out(), reason + "\nConfigFile Error.\n");
    EXPECT_EQ(manager.waitFor("STATUS="), "STATUS=" + reason);
    for (const std::string& message : manager.received) EXPECT_NE(message, "READY=1");
}

// The largest number WATCHDOG_USEC can hold asks for a keep-alive hardly
// ever; it must not overflow into one on every pass of the main loop.
TEST_F(RelayEndToEnd, HugeWatchdogIntervalIsNotAFlood) {
    NotifySocket manager(dir.path() / "notify");
    environment = {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=18446744073709551615"};
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
          "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    ASSERT_TRUE(manager.waitFor("READY=1"));
    prime(sink);
    sendCommand("exit");
    ASSERT_TRUE(manager.waitFor("STOPPING=1"));
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_EQ(std::count(manager.received.begin(), manager.received.end(), "WATCHDOG=1"), 0);
}

// A destination refused as the relay's own port leaves the status line: the
// names follow the destinations that are really sent to.
TEST_F(RelayEndToEnd, StatusLineNamesTheDestinationsLeftAfterARefusal) {
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nips = 127.0.0.1,127.0.0.1\nports = {PORT}," +
          std::to_string(sink.port()) + "\n[COM PORT]\nports = " + controller.path() +
          "\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n");
    ASSERT_TRUE(relay->waitForOut("status: ")) << relay->out();
    ASSERT_TRUE(relay->waitForOut(" lines/s, last ")) << relay->out();
    const std::string out = relay->out();
    EXPECT_NE(out.find("[UDP SEND] 127.0.0.1:" + std::to_string(port) + " refused"), std::string::npos) << out;
    EXPECT_NE(out.find("; not sent 127.0.0.1:" + std::to_string(sink.port()) + " 0 too large 0 errors; newest"),
              std::string::npos)
        << out;
    sendCommand("primer");
    sendCommand("exit");
    EXPECT_EQ(relay->waitForExit(), 0);
}

// A manager that does not read its socket cannot stall the relay: with the
// socket's queue full, frames are relayed and "exit" still ends it.
TEST_F(RelayEndToEnd, UnreadNotifySocketDoesNotStallTheRelay) {
    NotifySocket manager(dir.path() / "notify");
    {
        const int filler = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", manager.path().c_str());
        int queued = 0;
        while (::sendto(filler, "X=1", 3, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
               3)
            ++queued;
        const int error = errno;
        ::close(filler);
        ASSERT_EQ(error, EAGAIN) << queued;
    }
    environment = {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=100000"};
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
          "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n[General]\nstatus = 1\n");
    prime(sink);
    ASSERT_TRUE(relay->waitForOut("status: ")) << relay->out();
    sendCommand("fr 1");
    EXPECT_TRUE(sink.receive());
    sendCommand("exit");
    EXPECT_EQ(relay->waitForExit(), 0);
}
