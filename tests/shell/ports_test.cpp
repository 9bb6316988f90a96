// The Linux port source against a made-up sysfs and /dev tree: which tty
// entries are serial ports, their order, the /dev/serial/by-id names beside
// them and the adapter identities they give, and which names count as
// existing terminals.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/ports_posix.h"
#include "tests/shell/shell_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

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
    // A USB device with one interface and its serial number (empty: none).
    void usbDevice(const std::string& path, const std::string& serial) {
        fs::create_directories(sys_ / "devices" / path / (fs::path(path).filename().string() + ":1.0"));
        std::ofstream(sys_ / "devices" / path / "idVendor") << "0403\n";
        if (!serial.empty()) std::ofstream(sys_ / "devices" / path / "serial") << serial << "\n";
    }
    // A udev link under dev/serial/by-id, relative as udev writes it.
    void byId(const std::string& name, const std::string& target) {
        fs::create_directories(dev_ / "serial/by-id");
        fs::create_symlink(target, dev_ / "serial/by-id" / name);
    }
    std::wstring devPath(const std::string& name) const { return fromUtf8((dev_ / name).string()); }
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

// A FTDI adapter with a serial number (ttyUSB0), a CH340 without one
// (ttyUSB1), a CDC board with one (ttyACM0, its device an interface), a
// UART, a stale link and a file that is no link.
TEST_F(PortsTest, ByIdNamesFollowTheKernelNamesAndGiveTheAdapterIdentity) {
    const std::string ftdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string ch340 = "usb-1a86_USB2.0-Serial-if00-port0";
    const std::string board = "usb-Arduino_Uno_85736323-if00";
    usbDevice("usb1/1-1", "A50285BI");
    usbDevice("usb1/1-2", "");
    usbDevice("usb1/1-3", "85736323");
    fs::create_directories(sys_ / "devices/usb1/1-1/1-1:1.0/ttyUSB0");
    fs::create_directories(sys_ / "devices/usb1/1-2/1-2:1.0/ttyUSB1");
    tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
    tty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1");
    tty("ttyACM0", "usb1/1-3/1-3:1.0");
    tty("ttyS1", "pnp0/00:05");
    byId(ftdi, "../../ttyUSB0");
    byId(ch340, "../../ttyUSB1");
    byId(board, "../../ttyACM0");
    byId("usb-Gone_Adapter_X1-if00-port0", "../../ttyUSB5");
    std::ofstream(dev_ / "serial/by-id/notes.txt") << "x";
    const auto source = makeSysfsPortSource(sys_.string(), dev_.string());
    const std::wstring ids = devPath("serial/by-id/");
    EXPECT_EQ(source->listPorts(),
              (std::vector<std::wstring>{devPath("ttyACM0"), devPath("ttyS1"), devPath("ttyUSB0"), devPath("ttyUSB1"),
                                         ids + fromUtf8(ch340), ids + fromUtf8(board), ids + fromUtf8(ftdi)}));
    EXPECT_EQ(source->portIdentities(), (std::vector<PortIdentity>{{devPath("ttyACM0"), fromUtf8(board)},
                                                                   {devPath("ttyS1"), L""},
                                                                   {devPath("ttyUSB0"), fromUtf8(ftdi)},
                                                                   {devPath("ttyUSB1"), L""}}));

    // The FTDI adapter comes back as ttyUSB2 while ttyUSB0 is still held:
    // a device on ttyUSB0 follows it there; its by-id name stays the same
    // and opens the new node.
    shelltest::Pty pty;
    fs::create_symlink(toUtf8(pty.path()), dev_ / "ttyUSB2");
    fs::remove_all(sys_ / "class/tty/ttyUSB0");
    fs::create_directories(sys_ / "devices/usb1/1-1/1-1:1.0/ttyUSB2");
    tty("ttyUSB2", "usb1/1-1/1-1:1.0/ttyUSB2");
    fs::remove(dev_ / "serial/by-id" / ftdi);
    byId(ftdi, "../../ttyUSB2");
    const std::vector<PortIdentity> present = source->portIdentities();
    EXPECT_EQ(followedPort(devPath("ttyUSB0"), fromUtf8(ftdi), present, false), devPath("ttyUSB2"));
    EXPECT_EQ(followedPort(devPath("ttyUSB1"), fromUtf8(ch340), present, false), std::nullopt);
    EXPECT_EQ(source->listPorts().back(), ids + fromUtf8(ftdi));
    EXPECT_TRUE(source->portPresent(ids + fromUtf8(ftdi)));
    EXPECT_FALSE(source->portPresent(ids + fromUtf8("usb-Gone_Adapter_X1-if00-port0")));
}

// Two FTDI adapters with one serial number (clones): udev's one link points
// to the newer, ttyUSB1. Both ports carry the identity, so a device on
// ttyUSB0 is not moved to the newcomer. The two ports of one dual adapter
// (same serial number, interfaces 0 and 1) stay two identities.
TEST_F(PortsTest, AdaptersAlikeInSysfsShareTheirIdentity) {
    const std::string ftdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string dualA = "usb-FTDI_Dual_RS232_FT4ABCD-if00-port0";
    const std::string dualB = "usb-FTDI_Dual_RS232_FT4ABCD-if01-port0";
    usbDevice("usb1/1-1", "A50285BI");
    usbDevice("usb1/1-4", "A50285BI");
    usbDevice("usb1/1-5", "FT4ABCD");
    fs::create_directories(sys_ / "devices/usb1/1-5/1-5:1.1");
    for (const char* usb : {"1-1", "1-4", "1-5"}) std::ofstream(sys_ / "devices/usb1" / usb / "idProduct") << "6001\n";
    std::ofstream(sys_ / "devices/usb1/1-5/1-5:1.0/bInterfaceNumber") << "00\n";
    std::ofstream(sys_ / "devices/usb1/1-5/1-5:1.1/bInterfaceNumber") << "01\n";
    const std::vector<std::pair<std::string, std::string>> ports = {{"ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0"},
                                                                    {"ttyUSB1", "usb1/1-4/1-4:1.0/ttyUSB1"},
                                                                    {"ttyUSB2", "usb1/1-5/1-5:1.0/ttyUSB2"},
                                                                    {"ttyUSB3", "usb1/1-5/1-5:1.1/ttyUSB3"}};
    for (const auto& [name, device] : ports) {
        fs::create_directories(sys_ / "devices" / device);
        std::ofstream(sys_ / "devices" / device / "port_number") << "0\n";
        tty(name, device);
    }
    byId(ftdi, "../../ttyUSB1");
    byId(dualA, "../../ttyUSB2");
    byId(dualB, "../../ttyUSB3");
    const auto source = makeSysfsPortSource(sys_.string(), dev_.string());
    const std::vector<PortIdentity> present = source->portIdentities();
    EXPECT_EQ(present, (std::vector<PortIdentity>{{devPath("ttyUSB0"), fromUtf8(ftdi)},
                                                  {devPath("ttyUSB1"), fromUtf8(ftdi)},
                                                  {devPath("ttyUSB2"), fromUtf8(dualA)},
                                                  {devPath("ttyUSB3"), fromUtf8(dualB)}}));
    EXPECT_EQ(followedPort(devPath("ttyUSB0"), fromUtf8(ftdi), present, true), std::nullopt);
    // The device's own adapter unplugged: the one left is the clone's, and
    // which of the two it is cannot be told; only the monitor knows whether
    // another device works there.
    fs::remove_all(sys_ / "class/tty/ttyUSB0");
    EXPECT_EQ(followedPort(devPath("ttyUSB0"), fromUtf8(ftdi), source->portIdentities(), false), devPath("ttyUSB1"));
}

TEST_F(PortsTest, WithoutUdevLinksNoPortHasAnIdentity) {
    usbDevice("usb1/1-1", "A50285BI");
    tty("ttyUSB0", "usb1/1-1/1-1:1.0");
    const auto source = makeSysfsPortSource(sys_.string(), dev_.string());
    EXPECT_EQ(source->listPorts(), (std::vector<std::wstring>{devPath("ttyUSB0")}));
    EXPECT_EQ(source->portIdentities(), (std::vector<PortIdentity>{{devPath("ttyUSB0"), L""}}));
}

}  // namespace
