// The simulated controller: script parsing, keyboard decoding, line and frame
// bytes, and the real controller-sim writing to the pseudo-terminal it creates
// and to a loopback UDP port.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/tools/child_process.h"
#include "tools/common/udp_socket.h"
#include "tools/common/wait_events.h"
#include "tools/controller/controller_script.h"
#include "tools/controller/controller_state.h"
#include "tools/controller/key_input.h"
#include "tools/controller/line_sink.h"

namespace {

using namespace tools;
using namespace std::chrono_literals;

// Reads from fd until `expected.size()` bytes arrived (or 20 s passed).
std::string readBytes(int fd, std::size_t size) {
    std::string got;
    const auto deadline = Clock::now() + 20s;
    // Each read asks only for the bytes still missing, so nothing beyond size is consumed. On a
    // time-out, end of file or error, the function returns fewer bytes.
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (waitEvents({&p, 1}, deadline) <= 0) break;
        char buf[256];
        const auto n = ::read(fd, buf, std::min(sizeof buf, size - got.size()));
        // A non-blocking descriptor can report EAGAIN after poll woke; the loop simply polls
        // again.
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(ControllerScript, ReadsLinesWaitsAndComments) {
    std::string error;
    const auto steps =
        parseScript("# demo\r\nKey3 Pressed\r\n\n  wait 250 \nJoystick_X -35\nKey1  Pressed\nwaiting room\n", error);
    ASSERT_TRUE(steps) << error;
    // Five steps: the comment line and the empty line give none, and "waiting room" is a line to
    // send, not a wait.
    ASSERT_EQ(steps->size(), 5u);
    EXPECT_EQ((*steps)[0].line, "Key3 Pressed");
    EXPECT_EQ((*steps)[1].pause, 250ms);
    EXPECT_EQ((*steps)[2].line, "Joystick_X -35");
    EXPECT_EQ((*steps)[3].line, "Key1  Pressed") << "lines are sent as written, malformed ones too";
    EXPECT_EQ((*steps)[4].line, "waiting room");
}

TEST(ControllerScript, RejectsBadWaitsNamingTheLine) {
    for (const char* text :
         {"Key1 Pressed\nwait\n", "Key1 Pressed\nwait soon\n", "Key1 Pressed\nwait 0\n", "Key1 Pressed\nwait -5\n"}) {
        std::string error;
        EXPECT_FALSE(parseScript(text, error)) << text;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(ControllerScript, DemoScriptSendsOnlyCanonicalLinesAndLoopsWithPauses) {
    std::string error;
    const auto steps = parseScript(demoScriptText(), error);
    ASSERT_TRUE(steps) << error;
    ControllerState state;
    bool key6 = false;
    std::chrono::milliseconds total{0};
    // Pause steps only add to the total. Every other line of the demo must be accepted by
    // applyLine.
    for (const auto& s : *steps) {
        total += s.pause;
        if (s.pause.count()) continue;
        EXPECT_TRUE(applyLine(state, s.line)) << s.line;
        key6 = key6 || s.line == "Key6 Pressed";
    }
    EXPECT_TRUE(key6) << "the demo steps the relay's selection";
    EXPECT_GE(total, 2s);
    EXPECT_EQ(state.keys, (std::array<bool, 6>{})) << "every key is released by the end of a loop";
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
}

TEST(ControllerState, LinesAndBinaryFrames) {
    EXPECT_EQ(keyLine(3, true), "Key3 Pressed");
    EXPECT_EQ(keyLine(6, false), "Key6 Released");
    EXPECT_EQ(axisLine('X', -35), "Joystick_X -35");
    EXPECT_EQ(axisLine('Y', 100), "Joystick_Y 100");

    ControllerState s;
    struct Case {
        const char* line;
        bool applies;
    };
    // Rejected lines: key 7 beyond the six keys, lowercase "pressed", axis value 101 beyond 100, a
    // colon instead of a space, and the empty line. Afterwards keys 1 and 3 are held, x is 13 and
    // y is -13.
    for (const Case c : {Case{"Key1 Pressed", true}, Case{"Key3 Pressed", true}, Case{"Joystick_X 13", true},
                         Case{"Joystick_Y -13", true}, Case{"Key7 Pressed", false}, Case{"Key1 pressed", false},
                         Case{"Joystick_X 101", false}, Case{"Joystick_X:5", false}, Case{"", false}})
        EXPECT_EQ(applyLine(s, c.line), c.applies) << c.line;
    // 13 scales to 16 (13 * 127 / 100): AA 10 F0 05, check byte 4F.
    EXPECT_EQ(binaryFrame(s), (std::array<std::uint8_t, 5>{0xAA, 0x10, 0xF0, 0x05, 0x4F}));
    // The extremes: -100 scales to -127 (byte 0x81), 100 scales to 127 (0x7F), and all six keys
    // set bits 0 to 5 (0x3F).
    s.x = -100;
    s.y = 100;
    s.keys = {true, true, true, true, true, true};
    const auto f = binaryFrame(s);
    EXPECT_EQ(f[1], 0x81);  // -127
    EXPECT_EQ(f[2], 0x7F);
    EXPECT_EQ(f[3], 0x3F);
    // The check byte is the XOR of the first four bytes. For the first frame, AA^10 = BA, BA^F0 =
    // 4A, and 4A^05 = 4F.
    EXPECT_EQ(f[4], static_cast<std::uint8_t>(f[0] ^ f[1] ^ f[2] ^ f[3]));
}

TEST(KeyDecoder, DigitsArrowsAndSplitSequences) {
    KeyDecoder d;
    // "3" toggles key 3, "x" yields nothing, up arrow gives dy +1 and left arrow gives dx -1:
    // three actions.
    auto a = d.feed("3x\x1b[A\x1b[D");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, KeyAction::ToggleKey);
    EXPECT_EQ(a[0].key, 3);
    EXPECT_EQ(a[1].kind, KeyAction::Move);
    EXPECT_EQ(a[1].dy, 1);
    EXPECT_EQ(a[2].dx, -1);
    // An arrow cut between two reads is decoded once it is complete.
    EXPECT_TRUE(d.feed("\x1b").empty());
    EXPECT_TRUE(d.feed("[").empty());
    // "B" completes ESC [ B as down (dy -1). "7" yields nothing because there is no key 7. ESC O
    // C, the other arrow form, is right (dx +1).
    a = d.feed("B7\x1bOC");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].dy, -1);
    EXPECT_EQ(a[1].dx, 1);
    // A function key (ESC [ 1 5 ~) is skipped whole; q quits; Ctrl-C quits too.
    a = d.feed("\x1b[15~c q\x03");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].kind, KeyAction::Centre);
    EXPECT_EQ(a[1].kind, KeyAction::Centre);
    EXPECT_EQ(a[2].kind, KeyAction::Quit);
    EXPECT_EQ(a[3].kind, KeyAction::Quit);
}

TEST(PtySink, ReaderOnTheLinkGetsTheBytesAndTheLinkGoesAway) {
    tools_test::TempDir dir;
    const std::string link = dir.path() + "/controller";
    std::string slave, error;
    {
        auto sink = openPtySink(link, slave, error);
        ASSERT_TRUE(sink) << error;
        EXPECT_TRUE(slave.starts_with("/dev/pts/")) << slave;
        // Written before anyone opened it: kept, as a serial adapter's buffer would.
        ASSERT_TRUE(sink->write("Key3 Pressed\r\n"));
        // O_NONBLOCK lets readBytes rely on poll instead of blocking. O_NOCTTY keeps the test
        // process from taking the terminal as its controlling terminal.
        const int reader = ::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(sink->write("Joystick_X -35\r\n"));
        // Raw mode: the CR survives (no CR to LF translation on the way in).
        EXPECT_EQ(readBytes(reader, 30), "Key3 Pressed\r\nJoystick_X -35\r\n");
        ::close(reader);
        EXPECT_TRUE(sink->write("Key3 Released\r\n")) << "a reader that left does not break the sink";
    }
    // The sink went out of scope at the closing brace above, so its link should be gone.
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed with the sink";
}

TEST(PtySink, NeverReplacesARegularFile) {
    tools_test::TempDir dir;
    const std::string path = dir.path() + "/precious";
    std::ofstream(path) << "keep me";
    std::string slave, error;
    EXPECT_FALSE(openPtySink(path, slave, error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

// The script the end-to-end cases play, and the bytes it must produce.
const char* const kScript = "Key3 Pressed\nwait 20\nJoystick_X -35\nJoystick_Y 100\nKey3 Released\n";
// kScript without its wait step, in order.
const std::vector<std::string> kLines{"Key3 Pressed", "Joystick_X -35", "Joystick_Y 100", "Key3 Released"};

std::string writeScript(const tools_test::TempDir& dir) {
    const std::string path = dir.path() + "/test.script";
    std::ofstream(path) << kScript;
    return path;
}

TEST(ControllerSim, WritesScriptedLinesToItsPseudoTerminal) {
    tools_test::TempDir dir;
    const std::string link = dir.path() + "/ctl";
    // The start delay keeps the lines back until the test has the terminal open.
    tools_test::ChildProcess sim({CONTROLLER_SIM, "--pty", "--link", link, "--script", writeScript(dir), "--once",
                                  "--start-delay", "300", "--quiet"});
    const auto started = sim.waitForLine("writing to");
    ASSERT_TRUE(started);
    // The started line names the link and the pseudo-terminal it points to.
    EXPECT_NE(started->find(link + " -> /dev/pts/"), std::string::npos) << *started;
    // The link is opened during the 300 ms start delay, so the reader misses none of the lines.
    const int reader = ::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string expected;
    for (const auto& l : kLines) expected += l + "\r\n";
    EXPECT_EQ(readBytes(reader, expected.size()), expected);
    ::close(reader);
    EXPECT_EQ(sim.wait(), 0);
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link removed at exit";
}

TEST(ControllerSim, RemovesItsLinkWhenStopped) {
    tools_test::TempDir dir;
    const std::string link = dir.path() + "/ctl";
    // --demo without --once keeps looping, so only the signal below ends it, and a SIGTERM exit is
    // expected to report 0.
    tools_test::ChildProcess sim({CONTROLLER_SIM, "--link", link, "--demo", "--quiet"});
    ASSERT_TRUE(sim.waitForLine("writing to"));
    struct stat st {};
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

class ControllerSimUdp : public ::testing::TestWithParam<bool> {};

TEST_P(ControllerSimUdp, SendsOneDatagramPerLineOrFrame) {
    const bool binary = GetParam();
    std::string error;
    auto socket = UdpSocket::open(error);
    ASSERT_TRUE(socket) << error;
    // Port 0 lets the system pick a free port, which localPort() then passes to the simulator.
    ASSERT_TRUE(socket->bind({"127.0.0.1", 0}, error)) << error;
    tools_test::TempDir dir;
    std::vector<std::string> args{CONTROLLER_SIM, "--udp",          "127.0.0.1:" + std::to_string(socket->localPort()),
                                  "--script",     writeScript(dir), "--once",
                                  "--quiet"};
    if (binary) args.push_back("--binary");
    tools_test::ChildProcess sim(args);

    std::vector<std::string> expected;
    if (binary) {
        // Lines are applied cumulatively, so each expected frame carries the whole state after
        // that line, not just the change.
        ControllerState s;
        for (const auto& l : kLines) {
            applyLine(s, l);
            const auto f = binaryFrame(s);
            expected.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
        }
    } else {
        for (const auto& l : kLines) expected.push_back(l + "\r\n");
    }
    std::vector<std::string> got;
    std::vector<char> buffer(2048);
    // The loop stops when enough datagrams arrived or after 20 s without one. A shorter got then
    // fails the comparison.
    while (got.size() < expected.size()) {
        pollfd p{socket->fd(), POLLIN, 0};
        if (waitEvents({&p, 1}, Clock::now() + 20s) <= 0) break;
        const long n = socket->receive(buffer);
        if (n >= 0) got.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sim.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Encoding, ControllerSimUdp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "binary" : "text"; });

// The keyboard is a pseudo-terminal: the test types on its master side.
class ControllerSimKeyboard : public ::testing::TestWithParam<bool> {};

TEST_P(ControllerSimKeyboard, TypedKeysBecomeLinesAndTheTerminalIsRestored) {
    const bool endBySignal = GetParam();
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    // A fresh pseudo-terminal starts in canonical mode, which is the baseline that must come back
    // at the end.
    ASSERT_TRUE(before.c_lflag & ICANON);

    std::string error;
    auto socket = UdpSocket::open(error);
    ASSERT_TRUE(socket) << error;
    ASSERT_TRUE(socket->bind({"127.0.0.1", 0}, error)) << error;
    tools_test::ChildProcess sim(
        {CONTROLLER_SIM, "--interactive", "--step", "25", "--udp", "127.0.0.1:" + std::to_string(socket->localPort())},
        slave);
    ASSERT_TRUE(sim.waitForLine("writing to"));
    // Raw mode is on once the key help is printed.
    ASSERT_TRUE(sim.waitForLine("q quits"));
    termios during{};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);

    // With --step 25: "3" presses key 3, two right arrows give X 25 then 50, up gives Y 25, "3"
    // releases the key, and "c" centres both axes, sending X 0 and Y 0.
    const std::string typed = "3\x1b[C\x1b[C\x1b[A3c";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::vector<std::string> expected{"Key3 Pressed\r\n",  "Joystick_X 25\r\n", "Joystick_X 50\r\n",
                                            "Joystick_Y 25\r\n", "Key3 Released\r\n", "Joystick_X 0\r\n",
                                            "Joystick_Y 0\r\n"};
    std::vector<std::string> got;
    std::vector<char> buffer(256);
    while (got.size() < expected.size()) {
        pollfd p{socket->fd(), POLLIN, 0};
        if (waitEvents({&p, 1}, Clock::now() + 20s) <= 0) break;
        const long n = socket->receive(buffer);
        if (n >= 0) got.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, expected);

    // Both endings, the signal and typing q, must exit 0 and restore the terminal.
    if (endBySignal)
        sim.signal(SIGTERM);
    else
        ASSERT_EQ(::write(master, "q", 1), 1);
    EXPECT_EQ(sim.wait(), 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    // Only the local and input flags are compared, since these are the ones raw mode changes here.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
    ::close(slave);
}

INSTANTIATE_TEST_SUITE_P(EndedBy, ControllerSimKeyboard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "sigterm" : "q"; });

TEST(ControllerSim, InteractiveModeNeedsATerminal) {
    // Standard input of the child is /dev/null.
    tools_test::ChildProcess sim({CONTROLLER_SIM, "--interactive", "--udp", "127.0.0.1:9"});
    // With /dev/null as its standard input, interactive mode is expected to refuse and exit with
    // code 1.
    EXPECT_EQ(sim.wait(), 1);
}

}  // namespace
