// The demo's chain with the real programs: controller-sim on a pseudo-terminal
// and tracker-sim feed skerrit, and frame-viewer shows the controller's keys
// and joystick in the relayed frames. Only built when skerrit is part of the build.
#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/child_process.h"
#include "tools/common/udp_socket.h"

namespace {

using namespace tools;

std::uint16_t freePort() {
    std::string error;
    auto s = UdpSocket::open(error);
    if (!s || !s->bind({"0.0.0.0", 0}, error)) return 0;
    return s->localPort();
}

TEST(RelayChain, ViewerShowsTheSimulatedControllerInRelayedFrames) {
    tools_test::TempDir dir;
    const auto listen = freePort();
    const auto viewerPort = freePort();
    ASSERT_NE(listen, 0);
    ASSERT_NE(viewerPort, 0);
    const std::string link = dir.path() + "/controller";
    const std::string script = dir.path() + "/keys.script";
    // Looping, so lines keep coming after skerrit discards what was queued at its start.
    std::ofstream(script) << "Key3 Pressed\nJoystick_X 50\nwait 100\n";

    tools_test::ChildProcess viewer({FRAME_VIEWER, "--listen", "127.0.0.1:" + std::to_string(viewerPort)});
    ASSERT_TRUE(viewer.waitForLine("listening on"));
    tools_test::ChildProcess controller({CONTROLLER_SIM, "--pty", "--link", link, "--script", script, "--quiet"});
    ASSERT_TRUE(controller.waitForLine("writing to"));

    std::ofstream(dir.path() + "/config.ini")
        << "[UDP LISTENING]\nport = " << listen << "\n[UDP SEND]\nip = 127.0.0.1\nport = " << viewerPort
        << "\n[COM PORT]\nports = " << link << "\n[BODYIDS]\nART = 1\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n";
    tools_test::ChildProcess relay({SKERRIT}, -1, dir.path());
    ASSERT_TRUE(relay.waitForLine("Working")) << "skerrit did not start";

    tools_test::ChildProcess tracker(
        {TRACKER_SIM, "--to", "127.0.0.1:" + std::to_string(listen), "--rate", "50", "--duration", "60"});
    // Body 2 (id 1) is published again as body 4 (id 3); the controller on body 1
    // shows Key3 (mask 4) and the joystick's 50 as 0.50.
    const auto line = viewer.waitForLine("keys ..3... (4) X  0.50", std::chrono::seconds(30));
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("6d 4 [0 1 2 3=1]"), std::string::npos) << *line;

    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
    std::string error;
    auto command = UdpSocket::open(error);
    ASSERT_TRUE(command) << error;
    ASSERT_TRUE(command->sendTo({"127.0.0.1", listen}, "exit"));
    EXPECT_EQ(relay.wait(), 0);
}

}  // namespace

namespace {

// The relayed frames, each behind a header line with its number and size, as
// the golden file holds them.
std::string goldenText(const std::vector<std::string>& frames) {
    std::string text;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        text += "--- frame " + std::to_string(i + 1) + ", " + std::to_string(frames[i].size()) + " bytes\n";
        text += frames[i] + "\n";
    }
    return text;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Receives datagrams until `count` arrived or none came for a while.
std::vector<std::string> receiveFrames(UdpSocket& socket, std::size_t count) {
    std::vector<std::string> frames;
    std::vector<char> buffer(65536);
    while (frames.size() < count) {
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        long n;
        while ((n = socket.receive(buffer)) >= 0) frames.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    return frames;
}

}  // namespace

// A recorded capture (tests/data/tools/session.pcap, made by frame-viewer
// --record from tracker-sim) replayed into skerrit, with a scripted controller
// on a pseudo-terminal, gives the same relayed frames every time: those in
// the golden file. SKERRIT_GOLDEN_UPDATE=1 rewrites the file instead.
TEST(RelayChain, ReplayedCaptureGivesTheGoldenRelayedFrames) {
    const std::string capture = std::string(TOOLS_DATA) + "/session.pcap";
    const std::string golden = std::string(TOOLS_DATA) + "/session.relayed.txt";
    constexpr std::size_t kFrames = 60;
    tools_test::TempDir dir;
    const auto listen = freePort();
    ASSERT_NE(listen, 0);
    std::string error;
    auto sink = UdpSocket::open(error);
    ASSERT_TRUE(sink && sink->bind({"127.0.0.1", 0}, error)) << error;

    // The controller's state is set once and then only repeated, so every
    // relayed frame carries the same keys and joystick.
    const std::string link = dir.path() + "/controller";
    const std::string script = dir.path() + "/keys.script";
    std::ofstream(script) << "Key3 Pressed\nJoystick_X 50\nJoystick_Y -20\nwait 200\n";
    tools_test::ChildProcess controller({CONTROLLER_SIM, "--pty", "--link", link, "--script", script, "--quiet"});
    ASSERT_TRUE(controller.waitForLine("writing to"));
    std::ofstream(dir.path() + "/config.ini")
        << "[UDP LISTENING]\nport = " << listen << "\n[UDP SEND]\nip = 127.0.0.1\nport = " << sink->localPort()
        << "\n[COM PORT]\nports = " << link << "\n[BODYIDS]\nART = 1\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n"
        << "[General]\nstatus = 0\n";
    tools_test::ChildProcess relay({SKERRIT}, -1, dir.path());
    ASSERT_TRUE(relay.waitForLine("Working")) << "skerrit did not start";
    ASSERT_TRUE(relay.waitForLine("Joystick_Y -20")) << "the controller's lines did not reach skerrit";

    // The relay drops the first datagram after its start; a probe shows it is past that.
    auto prober = UdpSocket::open(error);
    ASSERT_TRUE(prober);
    prober->sendTo({"127.0.0.1", listen}, "primer");
    prober->sendTo({"127.0.0.1", listen}, "probe");
    ASSERT_EQ(receiveFrames(*sink, 1).size(), 1u);

    std::vector<std::string> runs;
    for (int run = 0; run < 2; ++run) {
        tools_test::ChildProcess replay(
            {TRACKER_SIM, "--replay", capture, "--speed", "4", "--to", "127.0.0.1:" + std::to_string(listen)});
        const auto frames = receiveFrames(*sink, kFrames);
        EXPECT_EQ(replay.wait(), 0);
        ASSERT_EQ(frames.size(), kFrames) << "run " << run;
        runs.push_back(goldenText(frames));
    }
    EXPECT_EQ(runs[0], runs[1]);
    if (const char* update = std::getenv("SKERRIT_GOLDEN_UPDATE"); update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << runs[0];
        GTEST_SKIP() << "golden file rewritten: " << golden;
    }
    EXPECT_EQ(runs[0], readWhole(golden)) << "relayed frames differ from " << golden;

    ASSERT_TRUE(prober->sendTo({"127.0.0.1", listen}, "exit"));
    EXPECT_EQ(relay.wait(), 0);
}
