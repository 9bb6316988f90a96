// The configuration window (in this process, offscreen, visible) with the
// real runtime, our libvJoyInterface.so and the real USB serial adapter:
// unplugged, the lost-port notice opens and stays open; plugged in again, the
// port check restarts the device inside that notice's loop; then the notice
// is closed, which lets the replaced runtime object go. The joystick the
// reloaded device drives must stay, the same device node, moving on input.
#include <QTimer>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "shell/config_window.h"
#include "shell/device_ui_link.h"
#include "shell/ports_posix.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/qt_window_view.h"
#include "tests/shell/qt/qt_test_support.h"
#include "tests/vm/vm_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

extern "C" char* program_invocation_short_name;

namespace {

using namespace vmtest;

class GuestNotice : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_KERNEL();
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        qttest::writeFile(dir_ / "config" / "Tessaly" / "config.ini",
                          "[General]\nVersion=1.0\nDeviceCount=1\n"
                          "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=/dev/ttyUSB0\nBaudRate=115200\n"
                          "UdpPort=5000\nJoystickId=3\nInvertXAxis=0\nInvertYAxis=0\n");
        ports_ = makeSysfsPortSource("/sys", "/dev");
        logic_.emplace(*ports_);
        view_.emplace(*logic_);
        link_.attach(&*view_);
        setDeviceUi(&link_);
        view_->create(tessaly::shell::qt::appIcon());  // loads the device, starts the 5-second port check
        logic_->showAndRaise();
        started_ = true;
    }
    void TearDown() override {
        if (!started_) return;
        clearRuntimeList();
        setDeviceUi(nullptr);
        link_.attach(nullptr);
        view_.reset();
        logic_.reset();
        releaseVJoyLibrary();
        if (!fs::exists(kAdapter)) Monitor().plugAdapter();
    }
    std::string joystickName() const { return std::string(program_invocation_short_name) + " vJoy 3"; }
    // Presses a key on the controller until the reader shows it.
    bool press(Controller& controller, EvdevReader& evdev, unsigned code, const std::string& line) {
        return qttest::waitUntil([&] {
            controller.send(line);
            return qttest::waitUntil([&] { return evdev.value(EV_KEY, code) == 1; }, 500);
        });
    }

    qttest::TempDir dir_;
    std::unique_ptr<PortSource> ports_;
    std::optional<ConfigWindow> logic_;
    std::optional<tessaly::shell::qt::QtWindowView> view_;
    DeviceUiLink link_;
    bool started_ = false;
};

TEST_F(GuestNotice, ClosingTheLostPortNoticeAfterRecoveryLeavesTheJoystickToTheReloadedDevice) {
    std::optional<InputNodes> nodes;
    ASSERT_TRUE(qttest::waitUntil([&] {
        nodes = findInputDevice(joystickName());
        return nodes.has_value();
    }));
    Controller controller;
    {
        EvdevReader evdev(nodes->event);
        ASSERT_TRUE(press(controller, evdev, BTN_TRIGGER, "Key1 Pressed\n"));
    }
    qttest::BoxAnswerer boxes;
    boxes.answerFor("设备自动重新加载", "确定");  // T1 closes; N1 ("设备断开连接") stays open
    Monitor monitor;

    // Runs from timers, since the notice's own loop runs them while it is open.
    enum class Step { Unplug, WaitForNotice, Replugged, Closed } step = Step::Unplug;
    std::optional<InputNodes> reloaded;
    std::string failure;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Unplug:
            step = Step::WaitForNotice;
            if (!monitor.unplugAdapter()) failure = "the adapter did not go";
            break;
        case Step::WaitForNotice:
            if (boxes.pending() == nullptr) break;
            if (boxes.pending()->windowTitle() != QStringLiteral("设备断开连接")) {
                failure = "unexpected box " + boxes.pending()->windowTitle().toStdString();
                step = Step::Closed;
                break;
            }
            step = Step::Replugged;
            if (!monitor.plugAdapter()) failure = "the adapter did not come back";
            break;
        case Step::Replugged:
            // The port check (every 5 s) restarts the device while N1 is open.
            if (logic_->deviceEntries().at(0).loadStatus != LoadStatus::Loaded || findRuntimeObject(3) < 0) break;
            reloaded = findInputDevice(joystickName());
            step = Step::Closed;
            if (boxes.pending() != nullptr) boxes.pending()->done(QMessageBox::Ok);
            break;
        case Step::Closed:
            break;
        }
    });
    driver.start();
    ASSERT_TRUE(qttest::waitUntil([&] { return step == Step::Closed && view_->boxes().openCount() == 0; }))
        << "step " << int(step);
    driver.stop();
    ASSERT_EQ(failure, "");
    ASSERT_TRUE(reloaded.has_value()) << "no joystick while the reloaded device ran";
    std::vector<std::string> captions;
    for (const auto& seen : boxes.seen()) captions.push_back(seen.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"设备断开连接", "设备自动重新加载"}));

    // The notice is closed and the replaced object gone: the joystick stays.
    EvdevReader evdev(reloaded->event);
    ASSERT_NE(evdev.device(), nullptr);
    qttest::waitUntil([] { return false; }, 1000);
    const auto now = findInputDevice(joystickName());
    ASSERT_TRUE(now.has_value()) << "the joystick vanished when the notice closed";
    EXPECT_EQ(now->event, reloaded->event);
    EXPECT_TRUE(press(controller, evdev, BTN_THUMB, "Key2 Pressed\n"));
    EXPECT_EQ(findInputDevice(joystickName())->event, reloaded->event);
}

}  // namespace
