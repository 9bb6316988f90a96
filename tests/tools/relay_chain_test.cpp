// The demo's chain with the real programs: controller-sim on a pseudo-terminal
// and tracker-sim feed skerrit, and frame-viewer shows the controller's keys
// and joystick in the relayed frames. Only built when skerrit is part of the build.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "child_process.h"
#include "common/udp_socket.h"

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

    std::ofstream(dir.path() + "/config.ini") << "[UDP LISTENING]\nport = " << listen
                                               << "\n[UDP SEND]\nip = 127.0.0.1\nport = " << viewerPort
                                               << "\n[COM PORT]\nports = " << link
                                               << "\n[BODYIDS]\nART = 1\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n";
    tools_test::ChildProcess relay({SKERRIT}, -1, dir.path());
    ASSERT_TRUE(relay.waitForLine("Working")) << "skerrit did not start";

    tools_test::ChildProcess tracker({TRACKER_SIM, "--to", "127.0.0.1:" + std::to_string(listen), "--rate", "50",
                                      "--duration", "60"});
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
