// The controller link: which lines change a record, how a byte stream is cut
// into lines, the sixth key's selection cycle, and the reader itself on
// pseudo-terminals.
#include "relay/controller/controller_line.h"
#include "relay/controller/controller_reader.h"
#include "relay/controller/line_assembler.h"
#include "relay/controller/serial_port.h"
#include "relay/setup/console_output.h"
#include "tests/relay/relay_test_pty.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;

namespace {

using relaytest::FakeController;

// Plain copy of a ControllerRecord's atomic fields, so tests can compare a whole record with ==
// and print it when a check fails. keys[0] to keys[5] stand for Key1 to Key6.
struct RecordState {
    std::array<bool, 6> keys{};
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const RecordState&) const = default;
};

// Each atomic is loaded on its own, so this is not one atomic snapshot. Tests only call it once
// the value they waited for has arrived, or once the reader has stopped.
RecordState stateOf(const ControllerRecord& record) {
    RecordState state;
    for (std::size_t k = 0; k < 6; ++k) state.keys[k] = record.keys[k].load();
    state.x = record.joystickX.load();
    state.y = record.joystickY.load();
    return state;
}

// Prints the keys as six digits in key order. With Key4 down and x at -35, it prints "keys 000100
// x -35 y 0".
std::ostream& operator<<(std::ostream& out, const RecordState& s) {
    out << "keys ";
    for (bool k : s.keys) out << (k ? '1' : '0');
    return out << " x " << s.x << " y " << s.y;
}

// Key numbers are 1-based and must be 1 to 6. For example, keysDown({3}, 42) sets keys[2] and x
// 42, and leaves every other field at its default.
RecordState keysDown(std::initializer_list<int> keys, std::int32_t x = 0, std::int32_t y = 0) {
    RecordState state;
    for (int k : keys) state.keys[static_cast<std::size_t>(k - 1)] = true;
    state.x = x;
    state.y = y;
    return state;
}

// ---- lines -----------------------------------------------------------------

struct LineCase {
    // The exact text handed to the parser, with no line ending. The assembler strips the ending
    // before any line reaches the parser.
    std::string line;
    RecordState after;  // starting from all keys up, x 0, y 0
};

class RelayControllerLine : public testing::TestWithParam<LineCase> {};

// Each row parses one line into the only record and compares the whole record. So a line that
// should be ignored must leave every key up and both axes at 0.
TEST_P(RelayControllerLine, AppliesOnlyExactTwoWordLines) {
    RelayConfig config;
    ControllerRecords records(1);
    parseControllerLine(config, config.selection, records, 0, GetParam().line);
    EXPECT_EQ(stateOf(records[0]), GetParam().after) << "line: " << GetParam().line;
}

// Only "Key" plus a digit 1 to 6, one space, then "Pressed" presses a key. Case, extra spaces, a
// trailing "\r" and other words all leave the record alone. A joystick value is read from its
// leading digits, so "12abc" stores 12. A colon after the axis name is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayControllerLine,
    testing::Values(LineCase{"Key1 Pressed", keysDown({1})}, LineCase{"Key6 Pressed", keysDown({6})},
                    LineCase{"Key1  Pressed", {}}, LineCase{"Key1 pressed", {}}, LineCase{"key1 Pressed", {}},
                    LineCase{"Key7 Pressed", {}}, LineCase{"Key0 Pressed", {}}, LineCase{"Key12 Pressed", {}},
                    LineCase{"Key1Pressed", {}}, LineCase{" Key1 Pressed", {}}, LineCase{"Key1 Pressed ", {}},
                    LineCase{"Key1 Pressed now", {}}, LineCase{"Key1 Down", {}}, LineCase{"Key1 Pressed\r", {}},
                    LineCase{"Joystick_X -35", keysDown({}, -35)}, LineCase{"Joystick_Y 150", keysDown({}, 0, 150)},
                    LineCase{"Joystick_X 12abc", keysDown({}, 12)}, LineCase{"Joystick_X:50", {}},
                    LineCase{"Joystick_X: 50", {}}, LineCase{"Joystick_X", {}}, LineCase{"Joystick_Z 5", {}},
                    LineCase{"", {}}));

// A value with no leading number does not keep the earlier 40; it overwrites it with 0.
TEST(RelayControllerLine, NonNumericValueStoresZero) {
    RelayConfig config;
    ControllerRecords records(1);
    parseControllerLine(config, config.selection, records, 0, "Joystick_X 40");
    parseControllerLine(config, config.selection, records, 0, "Joystick_X abc");
    EXPECT_EQ(records[0].joystickX.load(), 0);
}

// Only "Released" clears a key. An unknown state word such as "Held" leaves the key down.
TEST(RelayControllerLine, ReleaseClearsAndUnknownWordKeeps) {
    RelayConfig config;
    ControllerRecords records(1);
    parseControllerLine(config, config.selection, records, 0, "Key4 Pressed");
    parseControllerLine(config, config.selection, records, 0, "Key4 Held");
    EXPECT_TRUE(records[0].keys[3].load());
    parseControllerLine(config, config.selection, records, 0, "Key4 Released");
    EXPECT_FALSE(records[0].keys[3].load());
}

// ---- selection cycle ---------------------------------------------------------

struct Selection {
    // Index into config.srcIds, plus whether the viewer step is the current one. These mirror the
    // two atomics in config.selection.
    std::uint32_t srcIndex;
    bool viewerActive;
    bool operator==(const Selection&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Selection& s) {
    return out << "(" << s.srcIndex << ", " << (s.viewerActive ? "viewer" : "source") << ")";
}

// Each press is followed by its release, and the selection is sampled after the pair. The result
// lists where the cycle stands after every press.
std::vector<Selection> pressKey6(RelayConfig& config, ControllerRecords& records, int presses,
                                 std::size_t controller = 0) {
    std::vector<Selection> seen;
    for (int i = 0; i < presses; ++i) {
        parseControllerLine(config, config.selection, records, controller, "Key6 Pressed");
        parseControllerLine(config, config.selection, records, controller, "Key6 Released");
        seen.push_back({config.selection.srcIndex.load(), config.selection.viewerActive.load()});
    }
    return seen;
}

// destId and switchEnabled are set only to turn switching on. viewerEnable 1 adds a viewer step to
// the cycle and 0 leaves it out.
void makeSwitching(RelayConfig& config, std::vector<std::int32_t> srcIds, std::int32_t viewerEnable) {
    config.srcIds = std::move(srcIds);
    config.destId = 9;
    config.switchEnabled = true;
    config.viewerEnable = viewerEnable;
}

// The selection starts at (0, source). The viewer step comes after the last source, then the cycle
// wraps to 0: (1, source), (1, viewer), (0, source), and so on.
TEST(RelaySelectionCycle, TwoSourcesAndViewer) {
    RelayConfig config;
    makeSwitching(config, {3, 5}, 1);
    ControllerRecords records(1);
    EXPECT_EQ(pressKey6(config, records, 6),
              (std::vector<Selection>{{1, false}, {1, true}, {0, false}, {1, false}, {1, true}, {0, false}}));
}

TEST(RelaySelectionCycle, TwoSourcesWithoutViewer) {
    RelayConfig config;
    makeSwitching(config, {3, 5}, 0);
    ControllerRecords records(1);
    EXPECT_EQ(pressKey6(config, records, 4), (std::vector<Selection>{{1, false}, {0, false}, {1, false}, {0, false}}));
}

// With three sources the viewer still follows only the last one: 1, 2, 2 with viewer, 0, then 1
// again.
TEST(RelaySelectionCycle, ThreeSourcesAndViewer) {
    RelayConfig config;
    makeSwitching(config, {1, 2, 3}, 1);
    ControllerRecords records(1);
    EXPECT_EQ(pressKey6(config, records, 5),
              (std::vector<Selection>{{1, false}, {2, false}, {2, true}, {0, false}, {1, false}}));
}

// With switching off, Key6 is just another key: its bit is set and the selection stays at (0,
// source).
TEST(RelaySelectionCycle, SwitchingOffOnlyChangesTheKey) {
    RelayConfig config;
    makeSwitching(config, {3, 5}, 1);
    config.switchEnabled = false;
    ControllerRecords records(1);
    parseControllerLine(config, config.selection, records, 0, "Key6 Pressed");
    EXPECT_TRUE(records[0].keys[5].load());
    EXPECT_EQ(config.selection.srcIndex.load(), 0u);
    EXPECT_FALSE(config.selection.viewerActive.load());
}

// The selection is shared, so a press on either controller advances it. Trace: 0, then 1 after
// controller 1, then 2 after controller 0. A second press line without a release still counts and
// wraps to 0. A release never advances it.
TEST(RelaySelectionCycle, AnyControllerAndRepeatedPressesAdvance) {
    RelayConfig config;
    makeSwitching(config, {1, 2, 3}, 0);
    ControllerRecords records(2);
    parseControllerLine(config, config.selection, records, 1, "Key6 Pressed");
    parseControllerLine(config, config.selection, records, 0, "Key6 Pressed");
    EXPECT_EQ(config.selection.srcIndex.load(), 2u);
    parseControllerLine(config, config.selection, records, 0, "Key6 Pressed");  // already down: still a press line
    EXPECT_EQ(config.selection.srcIndex.load(), 0u);
    parseControllerLine(config, config.selection, records, 0, "Key6 Released");
    EXPECT_EQ(config.selection.srcIndex.load(), 0u);
}

// ---- line assembly -------------------------------------------------------------

struct AssemblyCase {
    // name becomes the test's suffix. reads are fed in order as separate chunks. lines are what
    // must come out of those chunks. fragment is the leftover text still held afterwards.
    std::string name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::string fragment;
};

class RelayLineAssembly : public testing::TestWithParam<AssemblyCase> {};

// Lines come out only at "\r\n". A bare "\n" or "\r" stays inside the line, and empty lines
// produce nothing. Feeding one more "\r\n" afterwards shows exactly what the assembler was still
// holding.
TEST_P(RelayLineAssembly, CutsAtCarriageReturnLineFeed) {
    LineAssembler assembler;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    for (const std::string& read : GetParam().reads) assembler.feed(read, collect);
    EXPECT_EQ(lines, GetParam().lines);
    // What is carried over comes out as a line once its end arrives.
    assembler.feed("\r\n", collect);
    std::vector<std::string> withFragment = GetParam().lines;
    if (!GetParam().fragment.empty()) withFragment.push_back(GetParam().fragment);
    EXPECT_EQ(lines, withFragment);
}

// Longer than the cap, so such a line is dropped even when it arrives across several reads. The
// 4095-character row shows that a line just below kMaxFragment is still kept.
const std::string kLong(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, RelayLineAssembly,
    testing::Values(
        AssemblyCase{"OneRead", {"Key1 Pressed\r\nJoystick_X 5\r\n"}, {"Key1 Pressed", "Joystick_X 5"}, ""},
        AssemblyCase{"TwoReads", {"Key1 Pre", "ssed\r\n"}, {"Key1 Pressed"}, ""},
        AssemblyCase{"ThreeReads", {"Key", "1 Pres", "sed\r\nKey2"}, {"Key1 Pressed"}, "Key2"},
        AssemblyCase{"LineEndSplit", {"Key1 Pressed\r", "\nKey2 Pressed\r\n"}, {"Key1 Pressed", "Key2 Pressed"}, ""},
        AssemblyCase{"BareLineFeedJoins", {"Key1 Pressed\nKey2 Pressed\r\n"}, {"Key1 Pressed\nKey2 Pressed"}, ""},
        AssemblyCase{"LoneCarriageReturn", {"Key1\rPressed\r\n"}, {"Key1\rPressed"}, ""},
        AssemblyCase{"EmptyLinesSkipped", {"\r\n\r\nKey1 Pressed\r\n\r\n"}, {"Key1 Pressed"}, ""},
        AssemblyCase{"NoLineEnd", {"Joystick_Y 3"}, {}, "Joystick_Y 3"},
        AssemblyCase{"ZeroByteIsACharacter",
                     {std::string("\0Key1 Pressed\r\nKey2 Pressed\r\n", 29)},
                     {std::string("\0Key1 Pressed", 13), "Key2 Pressed"},
                     ""},
        AssemblyCase{"OverlongLineDropped", {kLong, kLong, "\r\nKey3 Pressed\r\n"}, {"Key3 Pressed"}, ""},
        AssemblyCase{"OverlongInOneRead", {kLong + "\r\nKey3 Pressed\r\n"}, {"Key3 Pressed"}, ""},
        AssemblyCase{"LongestKeptLine", {std::string(4095, 'y') + "\r\n"}, {std::string(4095, 'y')}, ""}),
    [](const testing::TestParamInfo<AssemblyCase>& info) { return info.param.name; });

// 100 reads of 1023 bytes each, 102300 bytes with no line end. Any line coming out fails the test.
// That means the overlong text is thrown away, not emitted in pieces.
TEST(RelayLineAssembly, FragmentNeverExceedsTheCap) {
    LineAssembler assembler;
    for (int i = 0; i < 100; ++i)
        assembler.feed(std::string(1023, 'z'), [](std::string_view) { FAIL() << "no line may come out"; });
    // The overlong line was not kept, so its end gives nothing; the next line is whole.
    std::vector<std::string> lines;
    assembler.feed("\r\nKey1 Pressed\r\n", [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, std::vector<std::string>{"Key1 Pressed"});
    // The cap itself: a line of exactly kMaxFragment characters is one too many.
    lines.clear();
    // A run of exactly kMaxFragment characters is dropped whole. The line after it still comes out
    // intact, so dropping does not eat into the next line.
    assembler.feed(std::string(LineAssembler::kMaxFragment, 'y') + "\r\nKey2 Pressed\r\n",
                   [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, std::vector<std::string>{"Key2 Pressed"});
}

// ---- device names ----------------------------------------------------------------

TEST(RelaySerialName, ComNumbersMapToSerialDevices) {
    // "COMn" in either case maps to /dev/ttyS(n-1): COM12 becomes ttyS11. Characters after the
    // number are ignored, so "COM3A" gives ttyS2. Any other name is passed through unchanged.
    EXPECT_EQ(serialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(serialDevicePath("COM3A"), "/dev/ttyS2");
    EXPECT_EQ(serialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath("/dev/serial/by-id/usb-Maker_Ctl-if00"), "/dev/serial/by-id/usb-Maker_Ctl-if00");
}

// ---- the reader on pseudo-terminals --------------------------------------------------

// A stream that the reader thread writes to while the test reads it. The
// program's own lock around each line does not cover the test's reads, so
// every write lands in the text under the same mutex that text() takes: an
// unbuffered stream buffer hands each write straight to xsputn or overflow.
class SharedStream : private std::streambuf {
public:
    // The stream writes through this object's stream buffer. No put area is ever set, so every
    // write reaches xsputn or overflow and takes the mutex. stream_ is declared after mutex_ and
    // text_, so both exist before the stream does.
    SharedStream() : stream_(this) {}
    std::ostream& stream() { return stream_; }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        std::lock_guard lock(mutex_);
        text_.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        // An end-of-file argument is only a flush request. Returning not_eof reports success
        // without appending anything.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        std::lock_guard lock(mutex_);
        text_ += traits_type::to_char_type(c);
        return c;
    }

    std::mutex mutex_;
    std::string text_;
    std::ostream stream_;
};

// How many descriptors of this process lead to `path`: the reader holds a
// port exactly while its link is connected.
int openCount(const std::string& path) {
    int count = 0;
    std::error_code error;
    // An error from opening or stepping through /proc/self/fd ends the loop, and whatever was
    // counted so far is returned.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        // If a link cannot be read, the path comes back empty. It then never equals the non-empty
        // port path.
        if (std::filesystem::read_symlink(it->path(), ignored) == path) ++count;
    }
    return count;
}

// Starts a real ControllerReader on its own thread with the given ports. Every port gets body id 1
// unless ids are passed. The constructor blocks until the reader raises comReady. The tests then
// rely on the open attempts, their messages and the records vector already being in place.
class ReaderRun {
public:
    explicit ReaderRun(std::vector<std::string> ports, std::vector<std::int32_t> bodyIds = {}) {
        config.comPorts = std::move(ports);
        config.bodyIds = bodyIds.empty() ? std::vector<std::int32_t>(config.comPorts.size(), 1) : bodyIds;
        reader = std::make_unique<ControllerReader>(config, config.selection, records, out.stream(), err.stream());
        thread = std::thread([this] {
            // The kernel thread id is saved so wakeUpsOf can read this thread's status under
            // /proc.
            readerThreadId = static_cast<pid_t>(::syscall(SYS_gettid));
            reader->run(mainToCom, comReady);
        });
        while (!comReady.load(std::memory_order_acquire)) comReady.wait(false, std::memory_order_acquire);
    }
    ~ReaderRun() { quit(); }
    // Pushing "quit" alone is not enough: an idle reader sleeps in its wait until wake() is
    // called. Ports stay open until closeLinks runs after the join. The joinable check makes a
    // second call, such as from the destructor after an explicit quit, do nothing.
    void quit() {
        if (thread.joinable()) {
            mainToCom.push("quit");
            reader->wake();
            thread.join();
            reader->closeLinks();
        }
    }

    // These are declared before reader and thread. So they are built before the reader that refers
    // to them and destroyed after the thread has been joined.
    RelayConfig config;
    ControllerRecords records;
    SharedStream out;
    SharedStream err;
    MessageQueue<std::string> mainToCom;
    std::atomic<bool> comReady{false};
    std::atomic<pid_t> readerThreadId{0};
    std::unique_ptr<ControllerReader> reader;
    std::thread thread;
};

// Ports are tried in list order, and the missing one gets an error line on err. A record is still
// made for each configured port, so record 0 exists but stays untouched while record 1 receives
// data.
TEST(RelayControllerReader, OpensPortsInOrderAndReportsMissingOnes) {
    FakeController controller;
    ReaderRun run({"/dev/relay-test-no-such-port", controller.path()});
    EXPECT_EQ(run.err.text(), "ERROR: Handle was not attached.Reason : /dev/relay-test-no-such-port not available\n");
    EXPECT_EQ(run.out.text(), "comms.push_back start\ncomms.push_back end\n" +
                                  relaytest::ptyReadBackLine(controller.path()) +
                                  "comms.push_back start\ncomms.push_back end\n");
    ASSERT_EQ(run.records.size(), 2u);
    // The second link is connected: what its controller says arrives.
    controller.send("Key4 Pressed\r\n");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[1].keys[3].load(); }));
    EXPECT_EQ(stateOf(run.records[0]), RecordState{});
}

TEST(RelayControllerReader, ComNameOfAMissingPortIsReportedAsWritten) {
    // The port name in the error is the one in the config, not its /dev/ttyS198 mapping.
    ReaderRun run({"COM199"});
    EXPECT_EQ(run.err.text(), "ERROR: Handle was not attached.Reason : COM199 not available\n");
    ASSERT_EQ(run.records.size(), 1u);
}

// Input sent before the reader opens the port is discarded. Key2 is never seen, and only the lines
// sent afterwards arrive.
TEST(RelayControllerReader, PortIsRawAndPendingInputDiscarded) {
    FakeController controller;
    controller.send("Key2 Pressed\r\n");  // before the reader opens the port: discarded
    ReaderRun run({controller.path()});
    controller.send("Key1 Pressed\r\nJoystick_X -35\r\n");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[0].joystickX.load() == -35; }));
    EXPECT_EQ(stateOf(run.records[0]), keysDown({1}, -35));

    termios settings{};
    const int fd = ::open(controller.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    // If the reader holds the port exclusively, this open fails and the settings checks are
    // skipped. When they run, they expect raw mode, 8 data bits, no parity, one stop bit, no flow
    // control and 115200 baud.
    if (fd >= 0) {  // the relay holds the port exclusively; root may still look
        ASSERT_EQ(::tcgetattr(fd, &settings), 0);
        ::close(fd);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(settings.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(::cfgetispeed(&settings), static_cast<speed_t>(B115200));
    }
}

TEST(RelayControllerReader, LinesInPiecesAndTwoControllersKeptApart) {
    FakeController first;
    FakeController second;
    ReaderRun run({first.path(), second.path()});
    // Each wait on the echoed text makes sure a piece has been read before the next is sent, so
    // every line really arrives in parts.
    first.send("Joystick_X 4");
    second.send("Joystick_Y 7");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.out.text().find("Joystick_Y 7\n") != std::string::npos; }));
    first.send("2\r");
    second.send("0\r");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.out.text().find("\n0\r\n") != std::string::npos; }));
    EXPECT_EQ(stateOf(run.records[0]), RecordState{});  // nothing complete yet
    first.send("\nKey3 Pressed\r\n");
    second.send("\nKey5 Pressed\r\n");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[0].keys[2].load() && run.records[1].keys[4].load(); }));
    // The pieces join across reads: "Joystick_X 4" plus "2" gives 42, and "Joystick_Y 7" plus "0"
    // gives 70. Neither value is applied until its "\r\n" arrives.
    EXPECT_EQ(stateOf(run.records[0]), keysDown({3}, 42));
    EXPECT_EQ(stateOf(run.records[1]), keysDown({5}, 0, 70));
    EXPECT_NE(run.out.text().find("Com receive:\nJoystick_X 4\n"), std::string::npos);
}

TEST(RelayControllerReader, HangUpDisconnectsForGoodAndKeepsValues) {
    FakeController controller;
    ReaderRun run({controller.path()});
    controller.releaseSlave();
    controller.send("Key2 Pressed\r\nJoystick_Y 9\r\n");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[0].joystickY.load() == 9; }));
    // Here the reader's descriptor is the only one left on the port.
    ASSERT_EQ(openCount(controller.path()), 1);
    // After a hang-up the reader closes the port and never reopens it. The record keeps the last
    // values it received.
    controller.hangUp();
    // Disconnected for good: the reader lets go of the port.
    ASSERT_TRUE(relaytest::waitUntil([&] { return openCount(controller.path()) == 0; }));
    EXPECT_EQ(stateOf(run.records[0]), keysDown({2}, 0, 9));
    run.quit();  // still ends promptly with the port gone
    EXPECT_FALSE(run.thread.joinable());
}

TEST(RelayControllerReader, QuitEndsTheReaderAndFreezesRecords) {
    FakeController controller;
    ReaderRun run({controller.path()});
    // Once the thread has ended, input sent to the port is no longer read, so the record stays
    // empty. The port is only released by closeLinks.
    run.mainToCom.push("quit");
    run.reader->wake();
    run.thread.join();
    controller.send("Key1 Pressed\r\n");
    EXPECT_EQ(stateOf(run.records[0]), RecordState{});
    EXPECT_EQ(openCount(controller.path()), 2);  // the reader's and our own
    run.reader->closeLinks();
    EXPECT_EQ(openCount(controller.path()), 1);
}

// How often a thread of this process has gone to sleep and woken up again.
long wakeUpsOf(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST(RelayControllerReader, IdleReaderSleepsUntilInputOrQuit) {
    FakeController controller;
    ReaderRun run({controller.path()});
    // Input is handled at once, so the reader is asleep in its wait after it.
    controller.send("Key1 Pressed\r\n");
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[0].keys[0].load(); }));
    const pid_t reader = run.readerThreadId.load();
    ASSERT_GT(reader, 0);
    const long before = wakeUpsOf(reader);
    ASSERT_GE(before, 0);
    // With nothing to do it does not wake (it used to, ten times a second).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // At most one wake-up is allowed in 1.5 seconds of idling.
    EXPECT_LE(wakeUpsOf(reader) - before, 1);
    // The quit request wakes it.
    run.mainToCom.push("quit");
    run.reader->wake();
    run.thread.join();
    run.reader->closeLinks();
}

// The burst is 5004 bytes: 300 joystick lines of 14 bytes plus their digits (790 in all), then the
// 14-byte key line. The last joystick value, 299, must be the one that remains.
TEST(RelayControllerReader, LargeBurstIsReadInPassesOfAtMost1023Bytes) {
    FakeController controller;
    ReaderRun run({controller.path()});
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += "Joystick_X " + std::to_string(i) + "\r\n";
    burst += "Key4 Pressed\r\n";
    controller.send(burst);
    ASSERT_TRUE(relaytest::waitUntil([&] { return run.records[0].keys[3].load(); }));
    EXPECT_EQ(run.records[0].joystickX.load(), 299);
    // Every read is printed between "Com receive:\n" and a line break.
    const std::string text = run.out.text();
    std::size_t at = 0;
    std::size_t reads = 0;
    while ((at = text.find("Com receive:\n", at)) != std::string::npos) {
        const std::size_t begin = at + 13;
        const std::size_t next = text.find("Com receive:\n", begin);
        const std::size_t end = next == std::string::npos ? text.size() : next;
        // The minus one drops the line break printed after each read's text. So each read may hold
        // at most 1023 bytes.
        EXPECT_LE(end - begin - 1, 1023u);
        ++reads;
        at = begin;
    }
    // With at most 1023 bytes per read, 5004 bytes need at least 5004 / 1023 = 4 reads in integer
    // division.
    EXPECT_GE(reads, burst.size() / 1023);
}

}  // namespace
