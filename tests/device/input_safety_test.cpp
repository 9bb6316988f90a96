// When a device's input stops, through a pseudo-terminal and the fake vJoy
// library: the joystick is centred with every key released before it is
// given back (stop, delete, exit) or while it waits for its port (kept
// acquired across the restart), the input time-out and its end, and the
// monitor's snapshot against a known byte stream.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "device/device_messages.h"
#include "tests/device/device_test_support.h"
#include "tests/device/pseudo_terminal.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;
using devtest::PseudoTerminal;

// Waits, with the tests' generous bound, until condition holds.
template <typename Condition>
bool waitUntil(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + devtest::eventTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Calls write every 200 ms on a thread of its own until destroyed: a
// controller at the wrong speed, or on a damaged cable.
class EveryTwoHundredMs {
public:
    explicit EveryTwoHundredMs(std::function<void()> write)
        : thread_([this, write] {
              while (!stop_.load()) {
                  write();
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~EveryTwoHundredMs() {
        stop_.store(true);
        thread_.join();
    }
    EveryTwoHundredMs(const EveryTwoHundredMs&) = delete;
    EveryTwoHundredMs& operator=(const EveryTwoHundredMs&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string centredLine(unsigned id) {
    const std::string n = std::to_string(id);
    return "UpdateVJD " + n + " device=" + n + " x=16384 y=16384 buttons=0x00 -> 1";
}

class DeviceInputSafety : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(loadVJoyLibrary());
        ASSERT_TRUE(pty.ok());
    }

    // Position of the first log line equal to text at or after from (-1: none).
    long find(const std::string& text, long from = 0) const {
        const auto lines = logLines();
        for (std::size_t i = static_cast<std::size_t>(std::max(from, 0L)); i < lines.size(); ++i)
            if (lines[i] == text) return static_cast<long>(i);
        return -1;
    }
    long findLast(const std::string& prefix) const {
        const auto lines = logLines();
        for (std::size_t i = lines.size(); i-- > 0;)
            if (lines[i].starts_with(prefix)) return static_cast<long>(i);
        return -1;
    }

    // Starts a device on the pty and holds Key1 with X at 63.
    std::shared_ptr<HIDSimulator> startHolding(PseudoTerminal& port, unsigned id, std::uint64_t entryKey = 0,
                                               int timeoutMs = 0) {
        auto settings = devtest::serialSettings(port.path(), id);
        settings.InputTimeoutMs = timeoutMs;
        EXPECT_TRUE(createRuntimeObject(settings, nullptr, entryKey));
        const int position = findRuntimeObject(id);
        if (position < 0) return nullptr;
        devtest::ReportWaiter waiter;
        port.write("Key1 Pressed\nJoystick_X 50\n");
        EXPECT_TRUE(
            waiter.waitFor([id](const devtest::Report& r) { return r.id == id && r.buttons == 0x01 && r.x == 24511; }));
        return runtimeList()[static_cast<std::size_t>(position)];
    }

    // Device 9 holds Key1 with X at 63; writeJunk sends one byte that never
    // decodes. The time-out comes while they arrive, and they do not end it.
    void expectTimeoutDespite(HIDSimulator& device, std::function<void()> writeJunk) {
        const long held = findLast("UpdateVJD 9 device=9 x=24511 y=16384 buttons=0x01");
        ASSERT_GE(held, 0);
        device.setMonitored(true);
        EveryTwoHundredMs junk(std::move(writeJunk));
        ASSERT_TRUE(waitUntil([&] { return device.inputSnapshot().timedOut; })) << "the bytes held the key";
        EXPECT_EQ(device.status(), DeviceStatus::InputTimeout);
        EXPECT_GT(find(centredLine(9), held + 1), held);
        // More junk arrives after the time-out and leaves it as it is.
        const std::size_t seen = device.inputSnapshot().recentLength;
        ASSERT_TRUE(waitUntil([&] { return device.inputSnapshot().recentLength >= seen + 2; }));
        EXPECT_TRUE(device.inputSnapshot().timedOut);
        EXPECT_EQ(device.status(), DeviceStatus::InputTimeout);
        ASSERT_TRUE(ui.waitForPosts(1));
        EXPECT_EQ(ui.posts().size(), 1u) << "junk ended the time-out";
        EXPECT_EQ(countLog("UpdateVJD 9 device=9 x=24511 y=16384 buttons=0x01 -> 1"), 1u) << "junk sent a report";
    }

    PseudoTerminal pty;
};

TEST_F(DeviceInputSafety, DeleteCentresThenGivesBack) {
    ASSERT_TRUE(startHolding(pty, 5));
    const long held = findLast("UpdateVJD 5 device=5 x=24511 y=16384 buttons=0x01");
    ASSERT_GE(held, 0);
    ASSERT_TRUE(removeRuntimeObject(findRuntimeObject(5)));
    const long centred = find(centredLine(5), held + 1);
    ASSERT_GT(centred, held) << "no centred report after the held key";
    EXPECT_GT(find("RelinquishVJD 5", centred + 1), centred);
    EXPECT_EQ(countLog("RelinquishVJD 5"), 1u);
}

// Exit: every joystick is centred before any is given back.
TEST_F(DeviceInputSafety, ExitCentresEveryJoystickThenGivesThemBack) {
    PseudoTerminal second;
    ASSERT_TRUE(startHolding(pty, 5));
    ASSERT_TRUE(startHolding(second, 6));
    clearRuntimeList();
    const long first = std::min(find("RelinquishVJD 5"), find("RelinquishVJD 6"));
    ASSERT_GE(first, 0);
    for (const unsigned id : {5u, 6u}) {
        const long held = findLast("UpdateVJD " + std::to_string(id) + " device=" + std::to_string(id) + " x=24511");
        const long centred = find(centredLine(id), held + 1);
        EXPECT_GT(centred, held) << id;
        EXPECT_LT(centred, first) << id;
    }
}

// A lost port centres the joystick at once and keeps it; the restart with the
// same settings takes it over without giving it back or acquiring it again.
TEST_F(DeviceInputSafety, LostPortCentresAndTheRestartKeepsTheJoystick) {
    const std::uint64_t entry = 42;
    auto device = startHolding(pty, 7, entry);
    ASSERT_TRUE(device);
    const long held = findLast("UpdateVJD 7 device=7 x=24511");
    pty.closeSlave();
    pty.closeMaster();
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(ui.posts()[0].message, WM_DEVICE_SERIAL_LOST);
    EXPECT_GT(find(centredLine(7), held + 1), held);
    const InputSnapshot waiting = device->inputSnapshot();
    EXPECT_EQ(waiting.keys, (std::array<bool, 6>{}));
    EXPECT_EQ(waiting.x, 0);
    device.reset();

    // The port is back: the shell restarts the device.
    ASSERT_TRUE(removeRuntimeObject(findRuntimeObject(7), JoystickRelease::KeepForRestart));
    EXPECT_EQ(countLog("RelinquishVJD 7"), 0u);
    PseudoTerminal back;
    devtest::ReportWaiter waiter;
    ASSERT_TRUE(createRuntimeObject(devtest::serialSettings(back.path(), 7), nullptr, entry));
    back.write("Key2 Pressed\n");
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.id == 7 && r.buttons == 0x02; }));
    EXPECT_EQ(countLog("AcquireVJD 7 -> 1"), 1u) << "acquired again: the Linux node would have been made anew";
    EXPECT_EQ(countLog("RelinquishVJD 7"), 0u);

    // Deleted now: centred, then given back, once.
    ASSERT_TRUE(removeRuntimeObject(findRuntimeObject(7)));
    const long centred = find(centredLine(7), findLast("UpdateVJD 7 device=7 x=16384 y=16384 buttons=0x02") + 1);
    EXPECT_GT(find("RelinquishVJD 7", centred + 1), centred);
    EXPECT_EQ(countLog("RelinquishVJD 7"), 1u);
}

// A kept joystick nobody takes over is given back: at exit, or when its
// entry restarts on another id.
TEST_F(DeviceInputSafety, KeptJoystickIsGivenBackWhenNotTakenOver) {
    ASSERT_TRUE(startHolding(pty, 7, 42));
    ASSERT_TRUE(removeRuntimeObject(findRuntimeObject(7), JoystickRelease::KeepForRestart));
    PseudoTerminal other;
    ASSERT_TRUE(createRuntimeObject(devtest::serialSettings(other.path(), 8), nullptr, 42));
    EXPECT_EQ(countLog("RelinquishVJD 7"), 1u);

    ASSERT_TRUE(removeRuntimeObject(findRuntimeObject(8), JoystickRelease::KeepForRestart));
    EXPECT_EQ(countLog("RelinquishVJD 8"), 0u);
    clearRuntimeList();
    EXPECT_EQ(countLog("RelinquishVJD 8"), 1u);
    EXPECT_EQ(countLog("RelinquishVJD 7"), 1u);
}

// No input for InputTimeoutMs: centred, keys released, status 15 and a notice;
// the next input ends it (a second notice) and starts from a released state.
TEST_F(DeviceInputSafety, InputTimeoutCentresAndTheNextInputResumes) {
    devtest::DiagnosticRecorder recorder;
    auto device = startHolding(pty, 9, 0, 150);
    ASSERT_TRUE(device);
    // Nothing more is written: the time-out must come.
    ASSERT_TRUE(waitUntil([&] { return device->inputSnapshot().timedOut; }));
    EXPECT_EQ(device->status(), DeviceStatus::InputTimeout);
    EXPECT_EQ(device->statusText(), L"输入超时，摇杆已回中并松开所有按钮");
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(ui.posts()[0].message, WM_DEVICE_INPUT_TIMEOUT);
    EXPECT_EQ(ui.posts()[0].joystickId, 9u);
    const long held = findLast("UpdateVJD 9 device=9 x=24511");
    EXPECT_GT(find(centredLine(9), held + 1), held);

    devtest::ReportWaiter waiter;
    pty.write("Joystick_Y 100\n");
    const auto report = waiter.waitFor([](const devtest::Report& r) { return r.id == 9 && r.y == 32768; });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->buttons, 0u) << "a key held before the time-out came back";
    EXPECT_EQ(report->x, 16384);
    ASSERT_TRUE(ui.waitForPosts(2));
    EXPECT_EQ(ui.posts()[1].message, WM_DEVICE_INPUT_TIMEOUT);
    const auto debug = recorder.debug();
    EXPECT_NE(std::find(debug.begin(), debug.end(), L"设备 '手柄' 的输入已恢复"), debug.end());
    // It comes again when the input stays away again (the status then says so).
    ASSERT_TRUE(ui.waitForPosts(3));
    ASSERT_TRUE(waitUntil([&] { return device->status() == DeviceStatus::InputTimeout; }));
}

// Bytes that never decode are no input: while one arrives every 200 ms the
// time-out of 300 ms still comes, and they do not end it either.
TEST_F(DeviceInputSafety, UndecodableSerialBytesDoNotHoldOffTheTimeout) {
    auto device = startHolding(pty, 9, 0, 300);
    ASSERT_TRUE(device);
    expectTimeoutDespite(*device, [this] { pty.write(std::string("\xff", 1)); });
}

TEST_F(DeviceInputSafety, UndecodableDatagramsDoNotHoldOffTheTimeout) {
    auto settings = devtest::udpSettings(0, 9);
    settings.InputTimeoutMs = 300;
    ASSERT_TRUE(createRuntimeObject(settings));
    auto device = runtimeList().back();
    ASSERT_TRUE(waitUntil([&] { return devtest::boundUdpPort(*device) != 0; }));
    const std::uint16_t port = devtest::boundUdpPort(*device);
    devtest::TestUdpSocket sender;
    devtest::ReportWaiter waiter;
    ASSERT_GT(sender.send(port, "Key1 Pressed\nJoystick_X 50\n"), 0);
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x01 && r.x == 24511; }));
    expectTimeoutDespite(*device, [&] { sender.send(port, "\x01"); });
}

// Off (the default): a silent device never times out.
TEST_F(DeviceInputSafety, NoTimeoutByDefault) {
    auto device = startHolding(pty, 9);
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->inputSnapshot().timedOut);
    EXPECT_EQ(device->status(), DeviceStatus::Ok);
    EXPECT_TRUE(ui.posts().empty());
}

// The snapshot against a known stream: each piece is written once the one
// before took effect, so each is one read.
TEST_F(DeviceInputSafety, SnapshotCountsAKnownStream) {
    auto settings = devtest::serialSettings(pty.path(), 4);
    settings.DeadZoneX = 10;
    settings.InvertXAxis = true;
    ASSERT_TRUE(createRuntimeObject(settings));
    auto device = runtimeList().back();
    device->setMonitored(true);
    devtest::ReportWaiter waiter;

    const std::string goodFrame("\xAA\x10\xF0\x05\x4F", 5);
    const std::string badFrame("\xAA\x10\xF0\x05\x00", 5);
    const std::string lines = "Key1 Pressed\nhello\n\nJoystick_X 50\nJoystick_Z 3\n";
    pty.write(goodFrame);
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x05; }));
    pty.write(badFrame);
    ASSERT_TRUE(waitUntil([&] { return device->inputSnapshot().badCheckFrames == 1; }));
    pty.write(lines);
    const std::int32_t shapedX = mapAxisToReport(-shapeAxis(63, {0, 10}));
    ASSERT_TRUE(waiter.waitFor([&](const devtest::Report& r) { return r.x == shapedX; }));

    const InputSnapshot s = device->inputSnapshot();
    EXPECT_EQ(s.reports, 2u);
    EXPECT_EQ(s.badCheckFrames, 1u);
    EXPECT_EQ(s.ignoredLines, 2u);  // "hello" and "Joystick_Z 3"; the blank line is not counted
    EXPECT_TRUE(s.hasInput);
    EXPECT_FALSE(s.timedOut);
    EXPECT_EQ(s.rawX, 63);
    EXPECT_EQ(s.rawY, -16);
    EXPECT_EQ(s.x, -shapeAxis(63, {0, 10}));
    EXPECT_EQ(s.y, -16);
    EXPECT_EQ(s.keys, (std::array<bool, 6>{true, false, true, false, false, false}));
    const std::string all = goodFrame + badFrame + lines;
    ASSERT_EQ(s.recentLength, all.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.recent.data()), s.recentLength), all);

    // More than the ring holds: the last 64 bytes, oldest first.
    std::string many;
    for (int i = 0; i < 10; ++i) many += "Joystick_Y " + std::to_string(i) + "\n";
    pty.write(many);
    ASSERT_TRUE(waitUntil([&] { return device->inputSnapshot().rawY == 9 * 127 / 100; }));
    const InputSnapshot t = device->inputSnapshot();
    ASSERT_EQ(t.recentLength, 64u);
    const std::string tail = (all + many).substr(all.size() + many.size() - 64);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.recent.data()), 64), tail);

    // Not monitored: no copy is kept.
    device->setMonitored(false);
    pty.write("Key1 Released\n");
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x04; }));
    EXPECT_EQ(device->inputSnapshot().recentLength, 0u);
}

}  // namespace
