// initialize's status codes 0 to 8 through the fake driver, loaded through the
// real loading path (LD_LIBRARY_PATH set by ctest); code 9 is in binding_test.
#include <array>
#include <map>
#include <tuple>

#include "device/vjoy_check.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

// One row of initialize's outcomes. env sets fake variables for that row only, status is compared
// as the enum's integer, result is initialize's return value, and text is statusText afterward.
struct StatusCase {
    const char* name;
    std::map<std::string, std::string> env;
    unsigned joystickId;
    int status;
    bool result;
    bool initialised;
    bool vJoyReady;
    std::wstring text;
};

// This fixture takes the name DeviceStatus, so inside this namespace the name means the fixture.
// The status enum must therefore be written tessaly::device::DeviceStatus, as AllCodes does.
class DeviceStatus : public DeviceFixture {};

TEST_F(DeviceStatus, Table) {
    // Rows to read closely. Ids 0 and 17 give status 1, yet initialize returns true with vJoyReady
    // false. Only version mismatch and owned elsewhere return false and leave the device
    // uninitialised. Unknown status 7 decides nothing by itself; the outcome follows the acquire.
    const std::vector<StatusCase> cases{
        {"free and complete", {}, 3, 0, true, true, true, L"设备初始化成功"},
        {"owned here already", {{"FAKE_VJOY_STATUS", "0"}}, 3, 0, true, true, true, L"设备初始化成功"},
        {"id 0", {}, 0, 1, true, true, false, L"无效的设备ID，有效范围为1-16"},
        {"id 17", {}, 17, 1, true, true, false, L"无效的设备ID，有效范围为1-16"},
        {"driver disabled", {{"FAKE_VJOY_ENABLED", "0"}}, 3, 2, true, true, false, L"vJoy驱动未安装或未启用"},
        {"version mismatch",
         {{"FAKE_VJOY_DRIVER_MATCH", "0"}},
         3,
         3,
         false,
         false,
         true,
         L"vJoy版本不匹配，DLL与驱动不兼容"},
        {"owned elsewhere", {{"FAKE_VJOY_STATUS", "2"}}, 3, 4, false, false, true, L"设备已被其他应用程序使用"},
        {"missing", {{"FAKE_VJOY_STATUS", "3"}}, 3, 5, true, true, true, L"设备不存在，请先在vJoy配置中启用"},
        {"acquire fails", {{"FAKE_VJOY_ACQUIRE", "0"}}, 3, 6, true, true, true, L"无法获取设备控制权"},
        {"unknown status, acquire fails",
         {{"FAKE_VJOY_STATUS", "7"}, {"FAKE_VJOY_ACQUIRE", "0"}},
         3,
         6,
         true,
         true,
         true,
         L"无法获取设备控制权"},
        {"unknown status, acquired", {{"FAKE_VJOY_STATUS", "7"}}, 3, 0, true, true, true, L"设备初始化成功"},
        {"no axes",
         {{"FAKE_VJOY_AXES", "0"}},
         3,
         7,
         true,
         true,
         true,
         L"设备配置不完整，请确保配置了X轴、Y轴和至少6个按钮"},
        {"five buttons",
         {{"FAKE_VJOY_BUTTONS", "5"}},
         3,
         7,
         true,
         true,
         true,
         L"设备配置不完整，请确保配置了X轴、Y轴和至少6个按钮"},
        {"six buttons", {{"FAKE_VJOY_BUTTONS", "6"}}, 3, 0, true, true, true, L"设备初始化成功"},
    };
    ASSERT_TRUE(loadVJoyLibrary());
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Variables are set per row and unset after it, so each row starts from the fake's
        // defaults.
        for (const auto& [name, value] : c.env) devtest::setTestEnvironment(name.c_str(), value.c_str());
        {
            DeviceSettings settings;
            settings.ConnectionType = 2;
            settings.JoystickId = c.joystickId;
            // The device lives in its own block, so it is destroyed while the row's variables
            // still steer the fake. Its destruction queries therefore see the same answers
            // initialize saw.
            HIDSimulator device(settings);
            EXPECT_EQ(device.initialize(), c.result);
            EXPECT_EQ(static_cast<int>(device.status()), c.status);
            EXPECT_EQ(device.isInitialised(), c.initialised);
            EXPECT_EQ(device.isVJoyReady(), c.vJoyReady);
            EXPECT_EQ(device.statusText(), c.text);
        }
        for (const auto& [name, value] : c.env) devtest::setTestEnvironment(name.c_str(), nullptr);
    }
}

// The self-check of an id, through the fake driver, and its texts.
TEST_F(DeviceStatus, SelfCheckTable) {
    struct CheckCase {
        const char* name;
        std::map<std::string, std::string> env;
        VJoyDeviceCheck check;
        std::wstring text;
    };
    // This suffix is shared by the missing, no-X-axis and too-few-buttons texts. The driver and
    // version texts carry their own advice instead.
    const std::wstring fix = L"，请在vJoy配置程序 (Configure vJoy) 中启用vJoy设备3，并配置X轴、Y轴和至少6个按钮";
    // Owned elsewhere still checks Ready: the check looks at the id's axes and buttons, not at who
    // holds it.
    const std::vector<CheckCase> cases{
        {"ready", {}, VJoyDeviceCheck::Ready, L"vJoy设备3可以使用"},
        {"six buttons are enough", {{"FAKE_VJOY_BUTTONS", "6"}}, VJoyDeviceCheck::Ready, L"vJoy设备3可以使用"},
        {"owned elsewhere still has its axes",
         {{"FAKE_VJOY_STATUS", "2"}},
         VJoyDeviceCheck::Ready,
         L"vJoy设备3可以使用"},
        {"driver disabled",
         {{"FAKE_VJOY_ENABLED", "0"}},
         VJoyDeviceCheck::DriverDisabled,
         L"vJoy驱动未安装或未启用，请安装vJoy，并在vJoy配置程序中启用驱动"},
        {"version mismatch",
         {{"FAKE_VJOY_DRIVER_MATCH", "0"}},
         VJoyDeviceCheck::VersionMismatch,
         L"vJoyInterface.dll与vJoy驱动的版本不匹配，请删除程序目录中的vJoyInterface.dll，或重新安装vJoy"},
        {"missing", {{"FAKE_VJOY_STATUS", "3"}}, VJoyDeviceCheck::Missing, L"vJoy设备3不存在" + fix},
        {"no axes", {{"FAKE_VJOY_AXES", "0"}}, VJoyDeviceCheck::NoXAxis, L"vJoy设备3没有X轴" + fix},
        {"five buttons", {{"FAKE_VJOY_BUTTONS", "5"}}, VJoyDeviceCheck::TooFewButtons, L"vJoy设备3的按钮少于6个" + fix},
    };
    ASSERT_TRUE(loadVJoyLibrary());
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.env) devtest::setTestEnvironment(name.c_str(), value.c_str());
        const VJoyDeviceCheck check = checkVJoyDevice(3);
        EXPECT_EQ(check, c.check);
        EXPECT_EQ(vjoyDeviceCheckText(check, 3), c.text);
        for (const auto& [name, value] : c.env) devtest::setTestEnvironment(name.c_str(), nullptr);
    }
    // NoYAxis cannot be produced through these fake variables, so only its text is checked. Id 16
    // shows the id filled into both places.
    EXPECT_EQ(vjoyDeviceCheckText(VJoyDeviceCheck::NoYAxis, 16),
              L"vJoy设备16没有Y轴，请在vJoy配置程序 (Configure vJoy) 中启用vJoy设备16，并配置X轴、Y轴和至少6个按钮");
    // The check only asks: nothing is acquired.
    EXPECT_EQ(countLog("AcquireVJD 3 -> 1"), 0u);
}

// A device whose id cannot serve is refused at creation with the check's
// text (the shell shows it as the failure note) and its id given back.
TEST_F(DeviceStatus, CreationRefusesAnIdThatCannotServe) {
    ASSERT_TRUE(loadVJoyLibrary());
    // In the status table these same conditions leave initialize returning true with status 7.
    // Creation refuses them anyway, using the self-check's text.
    for (const auto& [variable, value, text] :
         {std::tuple{"FAKE_VJOY_BUTTONS", "4", std::wstring(L"vJoy设备2的按钮少于6个")},
          std::tuple{"FAKE_VJOY_AXES", "0", std::wstring(L"vJoy设备2没有X轴")}}) {
        SCOPED_TRACE(variable);
        devtest::setTestEnvironment(variable, value);
        std::wstring reason;
        EXPECT_FALSE(createRuntimeObject(devtest::udpSettings(0, 2), &reason));
        // rfind at 0 checks that the reason starts with the check text followed by the start of
        // the shared suffix.
        EXPECT_EQ(reason.rfind(text + L"，请在vJoy配置程序", 0), 0u) << toUtf8(reason);
        EXPECT_TRUE(runtimeList().empty());
        // Equal counts mean any acquire made during a refused creation was matched by a give-back.
        EXPECT_EQ(countLog("AcquireVJD 2 -> 1"), countLog("RelinquishVJD 2"));
        devtest::setTestEnvironment(variable, nullptr);
    }
    std::wstring reason = L"untouched";
    // With the variable gone, the same id is accepted and the reason string is left as it was.
    EXPECT_TRUE(createRuntimeObject(devtest::udpSettings(0, 2), &reason));
    EXPECT_EQ(reason, L"untouched");
}

// Before initialize, the status is 8, the code of the unknown-error text.
TEST_F(DeviceStatus, ConstructedIsUnknown) {
    HIDSimulator device{DeviceSettings{}};
    EXPECT_EQ(static_cast<int>(device.status()), 8);
    EXPECT_EQ(device.statusText(), L"未知错误");
    EXPECT_FALSE(device.isInitialised());
    EXPECT_FALSE(device.isVJoyReady());
    EXPECT_FALSE(device.isRunning());
}

TEST(DeviceStatusText, AllCodes) {
    // Indexed by code: texts[code] is the text expected for that status value.
    const std::array<const wchar_t*, 16> texts{
        L"设备初始化成功",
        L"无效的设备ID，有效范围为1-16",
        L"vJoy驱动未安装或未启用",
        L"vJoy版本不匹配，DLL与驱动不兼容",
        L"设备已被其他应用程序使用",
        L"设备不存在，请先在vJoy配置中启用",
        L"无法获取设备控制权",
        L"设备配置不完整，请确保配置了X轴、Y轴和至少6个按钮",
        L"未知错误",
        L"使用模拟模式",
        L"UDP初始化失败",
        L"创建UDP套接字失败",
        L"UDP端口被占用",
        L"UDP绑定失败",
        L"UDP配置失败",
        L"输入超时，摇杆已回中并松开所有按钮",
    };
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(statusTextOf(static_cast<tessaly::device::DeviceStatus>(code)), texts[code]) << code;
    // Codes outside 0 to 15, above or below, share one fallback text.
    EXPECT_EQ(statusTextOf(static_cast<tessaly::device::DeviceStatus>(16)), L"未定义的状态");
    EXPECT_EQ(statusTextOf(static_cast<tessaly::device::DeviceStatus>(-1)), L"未定义的状态");
}

// The free path asks the driver in the documented order and resets the device.
TEST_F(DeviceStatus, FreeDeviceCallSequence) {
    ASSERT_TRUE(loadVJoyLibrary());
    DeviceSettings settings;
    settings.ConnectionType = 2;
    settings.JoystickId = 9;
    {
        HIDSimulator device(settings);
        ASSERT_TRUE(device.initialize());
    }
    // Call order: the enabled and version checks, the status query and the acquire come first,
    // then the two axis queries, the button count and the reset. On destruction the driver is
    // asked again. The status then answers 0, and only after that is the device given back.
    const std::vector<std::string> expected{
        "vJoyEnabled -> 1",
        "DriverMatch -> 1",
        "GetVJDStatus 9 -> 1",
        "AcquireVJD 9 -> 1",
        "GetVJDAxisExist 9 48 -> 1",
        "GetVJDAxisExist 9 49 -> 1",
        "GetVJDButtonNumber 9 -> 8",
        "ResetVJD 9 -> 1",
        // destruction gives the device back
        "vJoyEnabled -> 1",
        "GetVJDStatus 9 -> 0",
        "RelinquishVJD 9",
    };
    EXPECT_EQ(logLines(), expected);
}

// Refused creations name the reason and leave nothing in the list.
TEST_F(DeviceStatus, RefusedCreationGivesReason) {
    const std::array<std::pair<const char*, const wchar_t*>, 2> cases{{
        {"FAKE_VJOY_STATUS=2", L"设备已被其他应用程序使用"},
        {"FAKE_VJOY_DRIVER_MATCH=0", L"vJoy版本不匹配，DLL与驱动不兼容"},
    }};
    for (const auto& [assignment, text] : cases) {
        SCOPED_TRACE(assignment);
        const std::string a = assignment;
        // Splits at the first '='. For "FAKE_VJOY_STATUS=2", eq is 16, giving the name
        // FAKE_VJOY_STATUS and the value 2.
        const auto eq = a.find('=');
        devtest::setTestEnvironment(a.substr(0, eq).c_str(), a.substr(eq + 1).c_str());
        std::wstring reason;
        EXPECT_FALSE(createRuntimeObject(devtest::udpSettings(0, 3), &reason));
        EXPECT_EQ(reason, text);
        EXPECT_TRUE(runtimeList().empty());
        // Creation must fail the same way when no reason pointer is passed.
        EXPECT_FALSE(createRuntimeObject(devtest::udpSettings(0, 3)));  // no text asked for
        devtest::setTestEnvironment(a.substr(0, eq).c_str(), nullptr);
    }
    // Neither refusal ever owned id 3, so nothing was given back.
    EXPECT_EQ(countLog("RelinquishVJD 3"), 0u);
}

// The fake's script file steers a running program and wins over the environment.
TEST_F(DeviceStatus, FakeScriptFileOverridesEnvironment) {
    const auto script = folder / "script.txt";
    // The environment says id 3 is free while the script says 2, and the refusal shows the script
    // wins. The script's comment line and CRLF endings are accepted.
    devtest::setTestEnvironment("FAKE_VJOY_SCRIPT", script.string().c_str());
    devtest::setTestEnvironment("FAKE_VJOY_STATUS_3", "1");
    { std::ofstream(script) << "# held elsewhere for now\r\nFAKE_VJOY_STATUS_3=2\r\n"; }
    std::wstring reason;
    EXPECT_FALSE(createRuntimeObject(devtest::udpSettings(0, 3), &reason));
    EXPECT_EQ(reason, L"设备已被其他应用程序使用");
    { std::ofstream(script) << "FAKE_VJOY_STATUS_3=1\n"; }
    // After the script is rewritten to 1, creation in the same process succeeds, so the script is
    // read again rather than only once.
    EXPECT_TRUE(createRuntimeObject(devtest::udpSettings(0, 3), &reason));
    devtest::setTestEnvironment("FAKE_VJOY_SCRIPT", nullptr);
    devtest::setTestEnvironment("FAKE_VJOY_STATUS_3", nullptr);
}

// initialize writes its one trace line to the debugger channel.
TEST_F(DeviceStatus, InitializeTrace) {
    devtest::DiagnosticRecorder recorder;
    DeviceSettings settings;
    settings.Name = L"左手";
    settings.ConnectionType = 2;
    // Id 17 is outside the valid range, so the trace ends in the invalid-id text after the name
    // and the id.
    settings.JoystickId = 17;
    HIDSimulator device(settings);
    device.initialize();
    const auto debug = recorder.debug();
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), L"设备 '左手' (ID: 17) 初始化状态: 无效的设备ID，有效范围为1-16");
}

}  // namespace
