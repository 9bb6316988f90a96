// Start-up without any vJoy library on the search path: the device layer's
// warning box reaches the window once as a box without owner, and the
// configured devices run in simulation mode (decode, drive nothing).
#include "tests/shell/shell_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

class NoLibraryTest : public ShellTest {
protected:
    bool withLibrary() const override { return false; }
};

TEST_F(NoLibraryTest, WarningBoxOnceAndDevicesRunInSimulationMode) {
    Pty pty;
    ports.ports = {pty.path()};
    writeSettings("[General]\nDeviceCount=3\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" + toUtf8(pty.path()) +
                  "\nJoystickId=1\n[Device1]\nName=Net\nConnectionType=1\nUdpPort=6000\nJoystickId=2\n"
                  "[Device2]\nName=Wild\nConnectionType=1\nUdpPort=6001\nJoystickId=40\n");
    window.onCreate();
    EXPECT_FALSE(isVJoyLibraryLoaded());
    // The text goes on with the places tried, which depend on the machine.
    const std::wstring opening =
        L"无法加载vJoyInterface.dll，程序将使用模拟模式。\n\n"
        L"请确保vJoyInterface.dll在程序目录下，或正确设置VJOY_SDK_DIR环境变量。\n\n已尝试:\n";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.rfind(opening, 0), 0u) << toUtf8(boxes()[0].text);
    const std::wstring last = L"\n系统搜索路径";  // every place tried, the search path last
    ASSERT_GE(boxes()[0].text.size(), last.size());
    EXPECT_EQ(boxes()[0].text.substr(boxes()[0].text.size() - last.size()), last) << toUtf8(boxes()[0].text);
    EXPECT_EQ(boxes()[0], (BoxRecord{boxes()[0].text, L"警告", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None}));
    ASSERT_EQ(window.deviceEntries().size(), 2u);  // an ID out of range is still dropped
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entry(i).loadStatus, LoadStatus::Loaded);
        EXPECT_EQ(entry(i).statusNote(), L"");
    }
    EXPECT_TRUE(debugSaw(L"跳过无效配置: Wild, 原因: 无效的vJoy设备ID"));
    ASSERT_EQ(runtimeCount(), 2);
    for (const auto& object : runtimeList()) EXPECT_EQ(object->status(), DeviceStatus::Simulation);
    const std::string line = "Key1 Pressed\n";
    EXPECT_TRUE(runtimeList()[0]->decodeBuffer(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    // A device added later runs too, without a second warning.
    fillUdpForm(L"Later", freeUdpPort(), 3);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].caption, L"设备添加成功");
    window.onClose();
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"3");
    EXPECT_EQ(setting(L"Device1", L"Name"), L"Net");
    EXPECT_EQ(setting(L"Device2", L"Name"), L"Later");
}

// The warning is worded in the window's language, the places tried named
// in it too, the system's search path last.
TEST_F(NoLibraryTest, WarningBoxFollowsTheLanguage) {
    const struct {
        const char* key;
        std::wstring opening;
        std::wstring caption;
        std::wstring last;
    } cases[] = {
        {"zh",
         L"无法加载vJoyInterface.dll，程序将使用模拟模式。\n\n"
         L"请确保vJoyInterface.dll在程序目录下，或正确设置VJOY_SDK_DIR环境变量。\n\n已尝试:\n",
         L"警告", L"\n系统搜索路径"},
        {"en",
         L"vJoyInterface.dll cannot be loaded; the program runs in simulation mode.\n\n"
         L"Make sure that vJoyInterface.dll is in the program's folder, or set the VJOY_SDK_DIR environment "
         L"variable correctly.\n\nTried:\n",
         L"Warning", L"\nsystem search path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        releaseVJoyLibrary();  // a failed load is told once until a release
        boxes().clear();
        writeSettings(std::string("[General]\nLanguage=") + c.key +
                      "\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort=" +
                      std::to_string(freeUdpPort()) + "\nJoystickId=2\n");
        window.onCreate();
        ASSERT_EQ(boxes().size(), 1u);
        const std::wstring& text = boxes()[0].text;
        EXPECT_EQ(text.rfind(c.opening, 0), 0u) << toUtf8(text);
        ASSERT_GE(text.size(), c.last.size());
        EXPECT_EQ(text.substr(text.size() - c.last.size()), c.last) << toUtf8(text);
        EXPECT_EQ(boxes()[0], (BoxRecord{text, c.caption, BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None}));
        clearRuntimeList();
    }
    setUiLanguage(UiLanguage::Chinese);
}

}  // namespace
}  // namespace shelltest
