// A real USB serial adapter that comes back under another kernel name: with
// udev's /dev/serial/by-id links made by a real udevd (udev unpacked by
// scripts/vm/prepare), tessaly remembers the adapter of a device set to
// /dev/ttyUSB0, and when the adapter returns as /dev/ttyUSB1 (the test keeps
// ttyUSB0 open, so the kernel cannot hand that name out again) the port check
// moves the device there, saves it and drives the joystick again. A device
// set to the by-id name keeps it and needs no following. A second adapter
// with the same serial number never takes a working device over.
#include <sys/wait.h>

#include <cstdlib>

#include "tests/vm/guest_tessaly.h"

using namespace tessaly::shell;

namespace {

using namespace vmtest;

const fs::path kUdev = fs::path(VM_DIR) / "udev";
// QEMU's adapter makes its serial number up from the USB port it is plugged
// into unless it is given one; a real adapter keeps its own.
const std::string kPlugWithSerial = "device_add usb-serial,chardev=s0,id=us0,serial=FOLLOW1";

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The by-id links now, each with the kernel name it points to.
std::vector<std::string> byIdLinks() {
    std::vector<std::string> links;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        links.push_back(entry.path().filename().string() + " -> " +
                        fs::read_symlink(entry.path(), error).filename().string());
    std::sort(links.begin(), links.end());
    return links;
}

class GuestFollow : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_KERNEL();
        if (!fs::exists(kUdev / "bin/udevadm")) GTEST_SKIP() << "udev is not unpacked (scripts/vm/prepare)";
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        controller_.reset();
        tessaly_.reset();  // ended before the adapter is put back
        if (holder_ >= 0) ::close(holder_);
        if (cloneAdded_) {
            monitor().command("device_del us1");
            vmtest::waitFor([] { return !fs::exists("/dev/ttyUSB1"); });
            monitor().command("chardev-remove clone");
        }
        if (udevStarted_) run(udevadm() + " control --exit");
        // The next test finds the adapter as ttyUSB0 again.
        if (monitor_ && !fs::exists(kAdapter)) {
            monitor().unplugAdapter();
            plugWithSerial();
            vmtest::waitFor([] { return fs::exists(kAdapter); });
        }
    }
    // Holds ttyUSB0 open from before the unplug to after the replug, so the
    // kernel cannot give the adapter that name again.
    void holdKernelName() {
        holder_ = ::open(kAdapter, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder_, 0);
    }
    std::string udevadm() const { return (kUdev / "bin/udevadm").string(); }
    // udevd with udev's own rules for serial ports, the present ones announced.
    void startUdev() {
        fs::path rules;
        for (const auto& entry : fs::recursive_directory_iterator(kUdev))
            if (entry.path().filename() == "60-serial.rules") rules = entry.path();
        ASSERT_FALSE(rules.empty()) << "no 60-serial.rules under " << kUdev;
        fs::create_directories("/etc/udev/rules.d");
        fs::copy_file(rules, "/etc/udev/rules.d/60-serial.rules", fs::copy_options::overwrite_existing);
        if (!fs::exists("/run/systemd-udevd")) fs::create_symlink(kUdev / "bin/udevadm", "/run/systemd-udevd");
        ::setenv("SYSTEMD_IGNORE_CHROOT", "1", 1);
        ASSERT_EQ(run("/run/systemd-udevd --daemon"), 0);
        udevStarted_ = true;
        ASSERT_EQ(run(udevadm() + " trigger --action=add --subsystem-match=tty --settle"), 0);
        ASSERT_EQ(run(udevadm() + " settle --timeout=60"), 0);
    }
    // Plugs the adapter in with its serial number; QEMU may still be
    // letting go of the unplugged one, which holds the far end's chardev.
    std::string plugWithSerial() {
        std::string answer;
        vmtest::waitFor([&] {
            answer = monitor().command(kPlugWithSerial);
            if (answer.find("in use") == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return false;
        });
        return answer;
    }
    Monitor& monitor() {
        if (!monitor_) monitor_.emplace();
        return *monitor_;
    }
    std::string config() const { return qttest::readFile(dir_ / "config" / "Tessaly" / "config.ini"); }
    // The adapter plugged in again with its serial number, udevd running:
    // its one by-id link, as "<name> -> <kernel name>".
    void plugUnderUdev(std::string& link) {
        ASSERT_TRUE(monitor().unplugAdapter());
        plugWithSerial();
        ASSERT_TRUE(vmtest::waitFor([] { return fs::exists(kAdapter); }));
        ASSERT_NO_FATAL_FAILURE(startUdev());
        const std::vector<std::string> links = byIdLinks();
        ASSERT_EQ(links.size(), 1u) << ::testing::PrintToString(links);
        link = links[0];
    }
    // tessaly with Pad on port, ttyUSB0 held from here on; key 1 has
    // reached its joystick.
    void startTessalyOn(const std::string& port) {
        writeTessalySettings(dir_, padSettings(port));
        ASSERT_NO_FATAL_FAILURE(holdKernelName());
        tessaly_.emplace(TESSALY_BINARY, tessalyEnvironment(dir_), dir_.path(), "tessaly");
        ASSERT_TRUE(waitForInputDevice("tessaly vJoy 1")) << tessaly_->errors();
        controller_.emplace();
        ASSERT_TRUE(pressed(BTN_TRIGGER, "Key1 Pressed\n")) << tessaly_->errors();
    }
    bool pressed(unsigned code, const std::string& line) {
        return keyReaches(*controller_, "tessaly vJoy 1", code, line);
    }

    qttest::TempDir dir_;
    std::optional<Monitor> monitor_;
    std::optional<qttest::Program> tessaly_;
    std::optional<Controller> controller_;
    bool udevStarted_ = false;
    bool cloneAdded_ = false;
    int holder_ = -1;
};

TEST_F(GuestFollow, TessalyFollowsTheAdapterToItsNewKernelName) {
    std::string link;
    ASSERT_NO_FATAL_FAILURE(plugUnderUdev(link));
    ASSERT_NE(link.find(" -> ttyUSB0"), std::string::npos) << link;
    const std::string identity = link.substr(0, link.find(" -> "));
    ASSERT_NO_FATAL_FAILURE(startTessalyOn("/dev/ttyUSB0"));
    qttest::Program& tessaly = *tessaly_;
    // The adapter's by-id name is remembered once tessaly has seen it.
    ASSERT_TRUE(vmtest::waitFor([&] { return config().find("AdapterId=" + identity + "\r\n") != std::string::npos; }))
        << config();

    ASSERT_TRUE(monitor().unplugAdapter());
    const auto plugged = std::chrono::steady_clock::now();
    const std::string answer = plugWithSerial();
    ASSERT_TRUE(vmtest::waitFor([] { return fs::exists("/dev/ttyUSB1"); }))
        << answer << ::testing::PrintToString(usbSerialPorts()) << ::testing::PrintToString(byIdLinks());
    run(udevadm() + " settle --timeout=60");
    EXPECT_EQ(byIdLinks(), std::vector<std::string>{identity + " -> ttyUSB1"});
    const std::string movedLine = "设备 'Pad' 的串口适配器已从 /dev/ttyUSB0 移到 /dev/ttyUSB1，改用新串口";
    ASSERT_TRUE(vmtest::waitFor([&] {
        return tessaly.errors().find("设备 'Pad' 已成功自动重新加载") != std::string::npos;
    })) << tessaly.errors();
    std::printf("figure: device on its new port %.2f s after the replug (the port check runs every 5 s)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - plugged).count());
    EXPECT_NE(tessaly.errors().find(movedLine), std::string::npos) << tessaly.errors();
    EXPECT_NE(config().find("SerialPort=/dev/ttyUSB1\r\n"), std::string::npos) << config();
    EXPECT_NE(config().find("AdapterId=" + identity + "\r\n"), std::string::npos) << config();
    EXPECT_TRUE(vmtest::waitFor([&] { return descriptorsOn(tessaly.pid(), "/dev/ttyUSB1") == 1; }));
    EXPECT_TRUE(pressed(BTN_THUMB, "Key2 Pressed\n")) << tessaly.errors();

    tessaly.signal(SIGTERM);
    EXPECT_EQ(tessaly.wait(kWaitMs), std::optional<int>(0)) << tessaly.errors();
}

// A clone with the same serial number is plugged in while Pad works on
// ttyUSB0: udev's one by-id link goes to the newcomer (ttyUSB1), and tessaly,
// reading sysfs, sees one identity on two ports and leaves Pad where it is.
TEST_F(GuestFollow, ACloneWithTheSameSerialNumberNeverTakesOverAWorkingDevice) {
    std::string link;
    ASSERT_NO_FATAL_FAILURE(plugUnderUdev(link));
    const std::string identity = link.substr(0, link.find(" -> "));
    ASSERT_NO_FATAL_FAILURE(startTessalyOn("/dev/ttyUSB0"));
    qttest::Program& tessaly = *tessaly_;
    ASSERT_TRUE(vmtest::waitFor([&] { return config().find("AdapterId=" + identity + "\r\n") != std::string::npos; }))
        << config();

    const std::string chardev = monitor().command("chardev-add ringbuf,id=clone");
    cloneAdded_ = true;
    const std::string answer = monitor().command("device_add usb-serial,chardev=clone,id=us1,serial=FOLLOW1");
    ASSERT_TRUE(vmtest::waitFor([] { return fs::exists("/dev/ttyUSB1"); }, 20000))
        << chardev << answer << monitor().command("info usb") << ::testing::PrintToString(usbSerialPorts());
    run(udevadm() + " settle --timeout=60");
    EXPECT_EQ(byIdLinks(), std::vector<std::string>{identity + " -> ttyUSB1"});
    // The check that lists the newcomer is the one that would move Pad; one
    // more check after it, for good measure.
    ASSERT_TRUE(vmtest::waitFor([&] { return tessaly.errors().find("新增端口: /dev/ttyUSB1") != std::string::npos; }))
        << tessaly.errors();
    const auto checks = [&] {
        const std::string text = tessaly.errors();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find("开始检查串口状态", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const std::size_t seen = checks();
    ASSERT_TRUE(vmtest::waitFor([&] { return checks() > seen; })) << tessaly.errors();
    EXPECT_EQ(tessaly.errors().find("适配器"), std::string::npos) << tessaly.errors();
    EXPECT_NE(config().find("SerialPort=/dev/ttyUSB0\r\n"), std::string::npos) << config();
    EXPECT_EQ(descriptorsOn(tessaly.pid(), "/dev/ttyUSB1"), 0);
    EXPECT_EQ(descriptorsOn(tessaly.pid(), kAdapter), 1);
    EXPECT_TRUE(pressed(BTN_THUMB, "Key2 Pressed\n")) << tessaly.errors();
    tessaly.signal(SIGTERM);
    EXPECT_EQ(tessaly.wait(kWaitMs), std::optional<int>(0)) << tessaly.errors();
}

// A device set to the adapter's by-id name needs no following: the name
// opens, and after the replug (as ttyUSB1) it names the adapter again.
TEST_F(GuestFollow, ADeviceOnTheByIdNameKeepsItAcrossANewKernelName) {
    std::string link;
    ASSERT_NO_FATAL_FAILURE(plugUnderUdev(link));
    const std::string byId = "/dev/serial/by-id/" + link.substr(0, link.find(" -> "));
    ASSERT_NO_FATAL_FAILURE(startTessalyOn(byId));
    qttest::Program& tessaly = *tessaly_;
    EXPECT_TRUE(vmtest::waitFor([&] { return descriptorsOn(tessaly.pid(), kAdapter) == 1; }));

    ASSERT_TRUE(monitor().unplugAdapter());
    plugWithSerial();
    ASSERT_TRUE(vmtest::waitFor([] { return fs::exists("/dev/ttyUSB1"); }));
    run(udevadm() + " settle --timeout=60");
    ASSERT_TRUE(vmtest::waitFor([&] {
        return tessaly.errors().find("设备 'Pad' 已成功自动重新加载") != std::string::npos;
    })) << tessaly.errors();
    EXPECT_EQ(tessaly.errors().find("适配器"), std::string::npos) << tessaly.errors();
    EXPECT_TRUE(vmtest::waitFor([&] { return descriptorsOn(tessaly.pid(), "/dev/ttyUSB1") == 1; }));
    EXPECT_TRUE(pressed(BTN_THUMB, "Key2 Pressed\n")) << tessaly.errors();
    tessaly.signal(SIGTERM);
    EXPECT_EQ(tessaly.wait(kWaitMs), std::optional<int>(0)) << tessaly.errors();
    EXPECT_NE(config().find("SerialPort=" + byId + "\r\n"), std::string::npos) << config();
    EXPECT_EQ(config().find("AdapterId"), std::string::npos) << config();
}

}  // namespace
