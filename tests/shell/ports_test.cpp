// The Linux port source against a made-up sysfs tree: which tty entries are
// serial ports, their order, and which names count as existing terminals.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/ports_posix.h"
#include "tests/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

class PortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/shell_ports_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        sys_ = root_ / "sys";
        dev_ = root_ / "dev";
        fs::create_directories(sys_ / "class/tty");
        fs::create_directories(sys_ / "devices/platform/serial8250");
        fs::create_directories(sys_ / "devices/pnp0/00:05");
        fs::create_directories(sys_ / "devices/usb1/1-1");
        fs::create_directories(dev_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A tty class entry; device: where its "device" link points (empty: none).
    void tty(const std::string& name, const std::string& device) {
        fs::create_directories(sys_ / "class/tty" / name);
        if (!device.empty())
            fs::create_directory_symlink(sys_ / "devices" / device, sys_ / "class/tty" / name / "device");
    }
    fs::path root_, sys_, dev_;
};

TEST_F(PortsTest, ListsTtysWithADeviceInNaturalOrder) {
    tty("tty1", "");
    tty("console", "");
    tty("ttyS0", "platform/serial8250");  // placeholder port: no UART behind it
    tty("ttyS1", "pnp0/00:05");
    tty("ttyUSB10", "usb1/1-1");
    tty("ttyUSB2", "usb1/1-1");
    tty("ttyACM0", "usb1/1-1");
    const auto source = makeSysfsPortSource(sys_.string(), dev_.string());
    const std::wstring d = fromUtf8(dev_.string());
    EXPECT_EQ(source->listPorts(),
              (std::vector<std::wstring>{d + L"/ttyACM0", d + L"/ttyS1", d + L"/ttyUSB2", d + L"/ttyUSB10"}));
}

TEST_F(PortsTest, MissingSysfsGivesEmptyList) {
    const auto source = makeSysfsPortSource((root_ / "nothing").string(), dev_.string());
    EXPECT_TRUE(source->listPorts().empty());
}

TEST_F(PortsTest, TerminalNodesArePresentOtherFilesAreNot) {
    shelltest::Pty pty;
    const auto source = makeSysfsPortSource(sys_.string(), dev_.string());
    EXPECT_TRUE(source->portPresent(pty.path()));
    EXPECT_TRUE(makeSystemPortSource()->portPresent(pty.path()));
    EXPECT_FALSE(source->portPresent(L"/dev/null"));  // a character device, not a terminal
    EXPECT_FALSE(source->portPresent(L"/dev/ttyNOPE"));
    EXPECT_FALSE(source->portPresent(fromUtf8(root_.string())));
    EXPECT_FALSE(source->portPresent(L"relative/path"));
    EXPECT_FALSE(source->portPresent(L""));
    // A link (as under /dev/serial/by-id) to a terminal is present.
    fs::create_symlink(toUtf8(pty.path()), dev_ / "by-id-pad");
    EXPECT_TRUE(source->portPresent(fromUtf8((dev_ / "by-id-pad").string())));
    // COMn names /dev/ttyS(n-1).
    fs::create_symlink(toUtf8(pty.path()), dev_ / "ttyS2");
    EXPECT_TRUE(source->portPresent(L"COM3"));
    EXPECT_FALSE(source->portPresent(L"COM4"));
    EXPECT_FALSE(source->portPresent(L"COM0"));
    // A character device whose sysfs class is tty counts too.
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const std::string key = std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev));
    fs::create_directories(sys_ / "dev/char" / key);
    fs::create_directory_symlink(sys_ / "class/tty", sys_ / "dev/char" / key / "subsystem");
    EXPECT_TRUE(source->portPresent(L"/dev/null"));
}

}  // namespace
