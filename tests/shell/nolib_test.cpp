// Start-up without any vJoy library on the search path: the device layer's
// warning box reaches the window as a box without owner, and the configured
// devices stay listed (as failed) and saved instead of being dropped.
#include "tests/shell/shell_test_support.h"

namespace shelltest {
namespace {

class NoLibraryTest : public ShellTest {
protected:
    bool withLibrary() const override { return false; }
};

TEST_F(NoLibraryTest, WarningBoxAndDevicesKeptAsFailed) {
    Pty pty;
    ports.ports = {pty.path()};
    writeSettings("[General]\nDeviceCount=3\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" + toUtf8(pty.path()) +
                  "\nJoystickId=1\n[Device1]\nName=Net\nConnectionType=1\nUdpPort=6000\nJoystickId=2\n"
                  "[Device2]\nName=Wild\nConnectionType=1\nUdpPort=6001\nJoystickId=40\n");
    window.onCreate();
    EXPECT_FALSE(isVJoyLibraryLoaded());
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"无法加载vJoyInterface.dll，程序将使用模拟模式。\n\n"
                                                L"请确保vJoyInterface.dll在程序目录下，或正确设置VJOY_SDK_DIR环境变量。",
                                                L"警告", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None}}));
    ASSERT_EQ(window.deviceEntries().size(), 2u);  // an ID out of range is still dropped
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entry(i).loadStatus, LOAD_STATUS_FAILED);
        EXPECT_EQ(entry(i).statusNote, L"无效的vJoy设备ID");
    }
    EXPECT_TRUE(debugSaw(L"跳过无效配置: Wild, 原因: 无效的vJoy设备ID"));
    EXPECT_EQ(runtimeCount(), 0);
    window.onClose();
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"2");
    EXPECT_EQ(setting(L"Device1", L"Name"), L"Net");
}

}  // namespace
}  // namespace shelltest
