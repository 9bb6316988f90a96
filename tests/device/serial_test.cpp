// HIDSimulator over a pseudo-terminal: lines and frames reach UpdateVJD, a
// fragment is not carried over, an unplugged port gives exactly one notice,
// and stop returns promptly on a silent port.
#include <fcntl.h>

#include <string>

#include "device/device_messages.h"
#include "tests/device/pseudo_terminal.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;
using devtest::PseudoTerminal;

class DeviceSerial : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(loadVJoyLibrary());
        ASSERT_TRUE(pty.ok());
    }
    std::shared_ptr<HIDSimulator> start(unsigned joystickId = 3) {
        EXPECT_TRUE(createRuntimeObject(devtest::serialSettings(pty.path(), joystickId)));
        return runtimeList().empty() ? nullptr : runtimeList().back();
    }
    PseudoTerminal pty;
};

TEST_F(DeviceSerial, LinesReachUpdateVJD) {
    devtest::ReportWaiter waiter;
    ASSERT_TRUE(waiter.attached());
    start();
    pty.write("Key2 Pressed\r\nJoystick_X 50\n");
    const auto report = waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x02 && r.x == 24511; });
    ASSERT_TRUE(report) << "no report with Key2 and X 63";
    EXPECT_EQ(report->id, 3u);
    EXPECT_EQ(report->y, 16384);
    pty.write("Key2 Released\n");
    EXPECT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0 && r.x == 24511; }));
    EXPECT_GE(countLog("UpdateVJD 3 device=3 x=24511 y=16384 buttons=0x02 -> 1"), 1u);
}

TEST_F(DeviceSerial, FrameReachesUpdateVJD) {
    devtest::ReportWaiter waiter;
    start();
    pty.write(std::string("\xAA\x10\xF0\x05\x4F", 5));
    const auto report = waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x05; });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->x, mapAxisToReport(16));
    EXPECT_EQ(report->y, mapAxisToReport(-16));
}

// A frame that arrives in two pieces is put together within the read interval.
TEST_F(DeviceSerial, FrameInTwoWritesIsJoined) {
    devtest::ReportWaiter waiter;
    start();
    pty.write(std::string("\xAA\x10", 2));
    pty.write(std::string("\xF0\x05\x4F", 3));
    EXPECT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x05; }));
}

// A line cut off at the end of a read is decoded as a fragment and not
// completed by the next read.
TEST_F(DeviceSerial, FragmentNotCarriedOver) {
    devtest::ReportWaiter waiter;
    start();
    pty.write("Joystick_X 50\nKey1 Pre");
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.x == 24511; }));
    pty.write("ssed\nJoystick_Y 100\n");
    const auto report = waiter.waitFor([](const devtest::Report& r) { return r.y == 32768; });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->buttons, 0u) << "the two halves of Key1 Pressed were joined";
    for (const auto& r : waiter.reports()) EXPECT_EQ(r.buttons, 0u);
}

TEST_F(DeviceSerial, UnplugPostsExactlyOnce) {
    devtest::DiagnosticRecorder recorder;
    auto device = start(11);
    ASSERT_TRUE(device);
    devtest::ReportWaiter waiter;
    pty.write("Key6 Pressed\n");
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x20; }));

    pty.closeSlave();
    pty.closeMaster();
    ASSERT_TRUE(ui.waitForPosts(1));
    // The reader has ended; stop joins it and closes nothing twice.
    EXPECT_TRUE(device->isRunning());
    device->stop();
    EXPECT_FALSE(device->isRunning());
    const auto posts = ui.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, WM_DEVICE_SERIAL_LOST);
    EXPECT_EQ(posts[0].joystickId, 11u);
    std::size_t lostLines = 0;
    const std::wstring expected = L"设备 '手柄' 的串口 " + fromUtf8(pty.path()) + L" 已断开连接\n";
    for (const auto& line : recorder.console()) lostLines += line == expected ? 1 : 0;
    EXPECT_EQ(lostLines, 1u);
    // Still in the list until the shell removes it; removal gives the device back.
    EXPECT_EQ(findRuntimeObject(11), 0);
    device.reset();
    EXPECT_TRUE(removeRuntimeObject(0));
    EXPECT_EQ(countLog("RelinquishVJD 11"), 1u);
}

TEST_F(DeviceSerial, MissingPortPostsLost) {
    ASSERT_TRUE(createRuntimeObject(devtest::serialSettings((folder / "no-such-tty").string(), 2)));
    ASSERT_TRUE(ui.waitForPosts(1));
    clearRuntimeList();
    const auto posts = ui.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, WM_DEVICE_SERIAL_LOST);
    EXPECT_EQ(posts[0].joystickId, 2u);
}

// A file that is not a terminal cannot be configured: the lost-port path.
TEST_F(DeviceSerial, NotATerminalPostsLost) {
    const auto file = folder / "plain-file";
    { std::ofstream(file) << "Key1 Pressed\n"; }
    ASSERT_TRUE(createRuntimeObject(devtest::serialSettings(file.string(), 2)));
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(ui.posts()[0].message, WM_DEVICE_SERIAL_LOST);
}

// Stop on a silent port wakes the waiting reader at once and posts nothing.
TEST_F(DeviceSerial, StopOnSilentPort) {
    auto device = start();
    ASSERT_TRUE(device);
    device->stop();
    EXPECT_FALSE(device->isRunning());
    EXPECT_TRUE(ui.posts().empty());
    EXPECT_TRUE(removeRuntimeObject(0));
}

// Data waiting in the port when stop comes is not a reason to hang or post.
TEST_F(DeviceSerial, StopWhileDataArrives) {
    auto device = start();
    for (int i = 0; i < 200; ++i) pty.write("Joystick_X 10\n");
    device->stop();
    EXPECT_TRUE(ui.posts().empty());
}

// Speeds without a standard constant are set as they are; nonsense fails the open.
TEST_F(DeviceSerial, AnySpeedAcceptedNonsenseRefused) {
    devtest::ReportWaiter waiter;
    auto settings = devtest::serialSettings(pty.path(), 3);
    settings.BaudRate = 250000;
    ASSERT_TRUE(createRuntimeObject(settings));
    pty.write("Key5 Pressed\n");
    EXPECT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x10; }));
    clearRuntimeList();
    EXPECT_TRUE(ui.posts().empty());

    PseudoTerminal other;
    settings = devtest::serialSettings(other.path(), 4);
    settings.BaudRate = 0;
    ASSERT_TRUE(createRuntimeObject(settings));
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(ui.posts()[0].joystickId, 4u);
}

// What the driver holds after the open is read back once, and the bytes read
// are counted: the diagnostic report's proof that the line is ours.
TEST_F(DeviceSerial, LineReadBackAndBytesCounted) {
    for (const int baud : {9600, 250000}) {
        SCOPED_TRACE(baud);
        PseudoTerminal port;
        devtest::ReportWaiter waiter;
        auto settings = devtest::serialSettings(port.path(), 5);
        settings.BaudRate = baud;
        ASSERT_TRUE(createRuntimeObject(settings));
        const std::string line = "Key1 Pressed\n";
        port.write(line);
        ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x01; }));
        const auto& device = runtimeList().back();
        SerialLineReadBack readBack;
        ASSERT_TRUE(device->serialReadBack(readBack));
        EXPECT_EQ(readBack.baudRate, baud);
        EXPECT_EQ(readBack.dataBits, 8);
        EXPECT_EQ(readBack.parity, 'N');
        EXPECT_STREQ(readBack.stopBits, "1");
        for (std::size_t i = 0; i < readBack.flagCount; ++i) {
            const std::string name = readBack.flags[i].name;
            if (name == "CRTSCTS" || name == "IXON" || name == "IXOFF" || name == "ICANON")
                EXPECT_EQ(readBack.flags[i].value, 0u) << name;
        }
        EXPECT_EQ(device->inputSnapshot().bytesRead, line.size());
        clearRuntimeList();
    }
}

TEST(DeviceSerialPath, ComNamesMapToTtyS) {
    EXPECT_EQ(serialDevicePath(L"COM1"), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath(L"COM12"), "/dev/ttyS11");
    EXPECT_EQ(serialDevicePath(L"COM0"), "COM0");
    EXPECT_EQ(serialDevicePath(L"COMx"), "COMx");
    EXPECT_EQ(serialDevicePath(L"/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(L"/dev/serial/by-id/usb-控制器-if00"), "/dev/serial/by-id/usb-控制器-if00");
}

}  // namespace
