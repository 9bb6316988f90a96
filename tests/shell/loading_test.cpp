// Start-up load, reload (every failed device or the selected one) and the
// reader threads' notices, through the dispatcher with the scripted window,
// the fake vJoy library and pseudo-terminals.
#include "tests/shell/shell_test_support.h"

#include "shell/ui_text.h"

#include <sstream>

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

// One [DeviceN] section. udpPort defaults to 5000 for sections that do not use it.
struct Section {
    std::wstring name;
    int type;
    std::wstring port;
    unsigned id;
    int udpPort = 5000;
};

// Builds settings text: a [General] block whose DeviceCount is the number of sections, then
// Device0 onward in order, each with every key, with a fixed rate of 115200 and both inverts at 0.
// Two sections give DeviceCount=2, [Device0] and [Device1].
std::string sectionsText(const std::vector<Section>& sections) {
    std::string text = "[General]\nVersion=1.0\nDeviceCount=" + std::to_string(sections.size()) + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        text += "[Device" + std::to_string(i) + "]\nName=" + toUtf8(s.name) +
                "\nConnectionType=" + std::to_string(s.type) + "\nSerialPort=" + toUtf8(s.port) +
                "\nBaudRate=115200\nUdpPort=" + std::to_string(s.udpPort) + "\nJoystickId=" + std::to_string(s.id) +
                "\nInvertXAxis=0\nInvertYAxis=0\n";
    }
    return text;
}

// Fixture for loading: three pseudo-terminals are listed as ports, but nothing is created in
// SetUp, so each test can write its settings before creation.
class LoadingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ports.ports = {pty1.path(), pty2.path(), pty3.path()};
    }
    // The file is written before create(), so start-up reads it.
    void load(const std::vector<Section>& sections) {
        writeSettings(sectionsText(sections));
        create();
    }
    // Reads the whole settings file as bytes, so a reload can be shown to leave it unchanged.
    std::string fileText() const {
        std::ifstream in(settingsFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Pty pty1, pty2, pty3;
};

// ---- Start-up ----

struct Expected {
    // What one listed entry must hold after start-up: name, status and note.
    std::wstring name;
    LoadStatus loadStatus;
    std::wstring note;
};

TEST_F(LoadingTest, StartupScreensConnectsAndListsEveryDevice) {
    // COM3 is listed so that "com3" misses only by letter case.
    ports.ports.push_back(L"COM3");
    const int udp = freeUdpPort();
    setEnv("FAKE_VJOY_STATUS_3", "2");  // held by another program
    // Ten sections: Empty (no port) and UdpBad (ID 17 on UDP) are skipped with a debug line. The
    // other eight are listed in file order. The absent port is reported ahead of the bad ID.
    // Twin's ID 1 is already held by Good, which comes earlier in the file. Only Good and Net get
    // runtime objects.
    load({
        {L"Empty", 0, L"", 1},
        {L"UdpBad", 1, L"", 17},
        {L"SerialBadId", 0, pty1.path(), 17},
        {L"SerialBadIdAbsent", 0, L"/dev/ttyNOPE0", 17},
        {L"Absent", 0, L"/dev/ttyNOPE1", 4},
        {L"Good", 0, pty2.path(), 1},
        {L"Net", 1, L"", 2, udp},
        {L"Busy", 0, pty3.path(), 3},
        {L"Lower", 0, L"com3", 5},
        {L"Twin", 0, pty1.path(), 1},
    });
    const std::vector<Expected> expected = {
        {L"SerialBadId", LoadStatus::Failed, L"无效的vJoy设备ID"},
        {L"SerialBadIdAbsent", LoadStatus::Failed, L"串口不存在"},
        {L"Absent", LoadStatus::Failed, L"串口不存在"},
        {L"Good", LoadStatus::Loaded, L""},
        {L"Net", LoadStatus::Loaded, L""},
        {L"Busy", LoadStatus::Failed, L"设备已被其他应用程序使用"},
        {L"Lower", LoadStatus::Failed, L"串口不存在"},  // names compare as exact text
        {L"Twin", LoadStatus::Failed, L"设备ID '1' 已被设备 'Good' 使用。"},
    };
    ASSERT_EQ(window.deviceEntries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(toUtf8(expected[i].name));
        EXPECT_EQ(entry(i).settings.Name, expected[i].name);
        EXPECT_EQ(entry(i).loadStatus, expected[i].loadStatus);
        EXPECT_EQ(entry(i).statusNote(), expected[i].note);
        EXPECT_EQ(view.rows.at(i)[4], expected[i].loadStatus == LoadStatus::Loaded ? L"已加载" : L"加载失败");
    }
    EXPECT_EQ(runtimeCount(), 2);
    EXPECT_TRUE(debugSaw(L"跳过无效配置: Empty, 原因: 串口名称为空"));
    EXPECT_TRUE(debugSaw(L"跳过无效配置: UdpBad, 原因: 无效的vJoy设备ID"));
    // Each listed device adds a title that counts up to 8, the listed entries rather than the
    // file's ten sections, and the final title follows the last one.
    std::vector<std::wstring> titles = {L"正在加载设备配置..."};
    for (std::size_t i = 0; i < expected.size(); ++i)
        titles.push_back(L"正在连接设备 " + std::to_wstring(i + 1) + L"/8: " + expected[i].name);
    titles.push_back(L"Corvel HID 模拟器配置");
    EXPECT_EQ(view.titles, titles);
    EXPECT_TRUE(boxes().empty());
    // The skipped sections are gone at the next save.
    window.onClose();
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"8");
    EXPECT_EQ(setting(L"Device0", L"Name"), L"SerialBadId");
    EXPECT_EQ(setting(L"Device8", L"Name"), L"<absent>");
}

TEST_F(LoadingTest, UnusableDriverIsNamedInTheNoteAndTheDevicesAreKept) {
    setEnv("FAKE_VJOY_ENABLED", "0");  // as without access to /dev/uinput
    // Wild (ID 40) is dropped at load, leaving two entries, both failed with the driver note.
    load({{L"Pad", 0, pty1.path(), 1}, {L"Net", 1, L"", 2, freeUdpPort()}, {L"Wild", 1, L"", 40}});
    ASSERT_EQ(window.deviceEntries().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entry(i).loadStatus, LoadStatus::Failed);
        EXPECT_EQ(entry(i).statusNote(), L"vJoy驱动未安装或未启用 (请参阅 README 的设置步骤)");
        EXPECT_EQ(view.notes.at(static_cast<int>(i)), entry(i).statusNote());
    }
    // With no row selected, Reload works on every failed device; the driver note stays the same.
    view.selectedRow = -1;
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(entry(0).statusNote(), L"vJoy驱动未安装或未启用 (请参阅 README 的设置步骤)");
    window.onClose();
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"2");
}

// An ID in range that the driver has not enabled: the note names the cause
// and the fix after the usual words, in the window's language.
TEST_F(LoadingTest, MissingIdNoteNamesTheFix) {
    setEnv("FAKE_VJOY_STATUS_5", "3");  // not enabled in the driver's configuration
    load({{L"Pad", 0, pty1.path(), 5}});
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    const std::wstring zh =
        L"无效的vJoy设备ID: vJoy设备5不存在，请在vJoy配置程序 (Configure vJoy) "
        L"中启用vJoy设备5，并配置X轴、Y轴和至少6个按钮";
    EXPECT_EQ(entry(0).statusNote(), zh);
    EXPECT_EQ(view.notes.at(0), zh);
    // failureText renders the stored failure in the current language. The language is global
    // state, so it is set back to Chinese before anything else runs.
    setUiLanguage(UiLanguage::English);
    const std::wstring en = failureText(entry(0).failure);
    setUiLanguage(UiLanguage::Chinese);
    EXPECT_EQ(en,
              L"Invalid vJoy device ID: vJoy device 5 does not exist; enable vJoy device 5 in vJoy's configuration "
              L"program (Configure vJoy) with an X axis, a Y axis and at least 6 buttons");
}

TEST_F(LoadingTest, StartupWithoutDevicesKeepsCreationTitle) {
    writeSettings("[General]\nDeviceCount=0\n");
    create();
    // With no device to load, no loading title is set and the window keeps its creation title.
    EXPECT_TRUE(view.titles.empty());
    EXPECT_EQ(view.windowTitle, L"Tessaly");
    EXPECT_TRUE(window.deviceEntries().empty());
}

TEST_F(LoadingTest, StartupWithoutSettingsFileLoadsNothing) {
    create();
    EXPECT_TRUE(window.deviceEntries().empty());
    // A placement reads "x,y,WxH", with "-" where no position was saved; here only the default
    // size is applied.
    EXPECT_EQ(view.placements, std::vector<std::string>{"-,-,480x590"});
}

// A size below the minimum is raised to 480 x 590; a larger one, such as the
// 660 high that a previous version saved, is the user's and kept.
TEST_F(LoadingTest, StartupRaisesASmallSavedSizeAndKeepsALargerOne) {
    struct Case {
        const char* window;
        const char* placed;
    };
    // Width and height are raised each on its own: 400×500 becomes 480×590, while 480×660 is kept.
    const Case cases[] = {
        {"PosX=10\nPosY=20\nWidth=480\nHeight=590\n", "10,20,480x590"},
        {"PosX=10\nPosY=20\nWidth=480\nHeight=660\n", "10,20,480x660"},
        {"PosX=10\nPosY=20\nWidth=400\nHeight=500\n", "10,20,480x590"},
    };
    for (const Case& c : cases) {
        writeSettings(std::string("[Window]\n") + c.window);
        // create() runs again for each case on the same fixture, so the placements are cleared to
        // leave only this case's one.
        view.placements.clear();
        create();
        EXPECT_EQ(view.placements, std::vector<std::string>{c.placed}) << c.window;
    }
}

TEST_F(LoadingTest, StartupAppliesSavedGeometryWithMinimumSize) {
    writeSettings("[Window]\nPosX=-20\nPosY=40\nWidth=300\nHeight=700\n");
    create();
    // The width of 300 is raised to 480, the height of 700 is kept, and the negative position is
    // applied as saved.
    EXPECT_EQ(view.placements, std::vector<std::string>{"-20,40,480x700"});
}

TEST_F(LoadingTest, ImplausibleDeviceCountIsBounded) {
    writeSettings("[General]\nDeviceCount=2147483647\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
                  toUtf8(pty1.path()) + "\nJoystickId=1\n");
    create();
    // Every missing section reads as a serial device without a port: skipped.
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    window.onClose();
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"1");
}

// ---- Reload ----

const BoxRecord kNothingToReload{L"所有设备已经加载成功，无需重新加载。", L"设备状态", BoxIcon::Information,
                                 BoxButtons::Ok, BoxOwner::ConfigWindow};

TEST_F(LoadingTest, ReloadWithoutDevicesSaysNothingToDo) {
    create();
    // With no devices at all, Reload gives the same box as when every device is loaded.
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), std::vector<BoxRecord>{kNothingToReload});
}

TEST_F(LoadingTest, ReloadWhenAllLoadedSaysNothingToDo) {
    load({{L"Good", 0, pty1.path(), 1}});
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), std::vector<BoxRecord>{kNothingToReload});
}

TEST_F(LoadingTest, ReloadAllReportsSuccessAndDoesNotSave) {
    setEnv("FAKE_VJOY_STATUS_1", "2");
    load({{L"Busy", 0, pty1.path(), 1}});
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    const std::string before = fileText();
    // With the fake's status for ID 1 cleared, the reload of Busy succeeds.
    unsetEnv("FAKE_VJOY_STATUS_1");
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"已成功重新加载 1 个设备。", L"设备重载成功", BoxIcon::Information,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(entry(0).statusNote(), L"");
    EXPECT_EQ(runtimeCount(), 1);
    // The file is unchanged byte for byte: reloading does not save.
    EXPECT_EQ(fileText(), before);
}

TEST_F(LoadingTest, ReloadAllReportsPartialFailure) {
    setEnv("FAKE_VJOY_STATUS_1", "2");
    // Gone fails again while Busy recovers. The box lists only Gone, and Gone's note gains the
    // refresh hint it lacked at start-up.
    load({{L"Gone", 0, L"/dev/ttyNOPE", 2}, {L"Busy", 0, pty1.path(), 1}});
    unsetEnv("FAKE_VJOY_STATUS_1");
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"部分设备加载成功: 1 成功, 1 失败\n\n失败原因:\n设备 'Gone': 串口 "
                                                L"/dev/ttyNOPE 不存在\n",
                                                L"部分设备重载失败", BoxIcon::Warning, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).statusNote(), L"串口不存在，请检查连接或使用刷新按钮更新串口列表");
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
}

TEST_F(LoadingTest, ReloadAllReportsTotalFailure) {
    setEnv("FAKE_VJOY_STATUS_3", "2");
    // Both devices fail again: ID 17 stays invalid and ID 3 stays busy. An invalid-ID line names
    // the ID, while a runtime failure line gives "(ID: n)" and the reason. The notes keep their
    // short forms.
    load({{L"BadId", 0, pty1.path(), 17}, {L"Busy", 0, pty2.path(), 3}});
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(),
              (std::vector<BoxRecord>{{L"所有需要重载的设备 (2) 都加载失败。\n\n失败原因:\n设备 'BadId': "
                                       L"无效的vJoy设备ID 17\n设备 'Busy' (ID: 3) 重载失败: "
                                       L"设备已被其他应用程序使用\n",
                                       L"设备重载失败", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).statusNote(), L"无效的vJoy设备ID");
    EXPECT_EQ(entry(1).statusNote(), L"设备已被其他应用程序使用");
}

TEST_F(LoadingTest, ReloadSelectedLoadedUdpDeviceShowsR1) {
    // A selected UDP device that is loaded gives an information box, with no question asked.
    load({{L"Net", 1, L"", 1, freeUdpPort()}});
    clickRow(0);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"该设备已成功加载，无需重新加载。", L"设备状态", BoxIcon::Information,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
}

const BoxRecord kForceQuestion{L"该设备当前已加载成功。您是否确定要强制重新加载?", L"确认重载", BoxIcon::Question,
                               BoxButtons::YesNo, BoxOwner::ConfigWindow};

TEST_F(LoadingTest, ReloadSelectedLoadedSerialAsksR2AndNoStops) {
    load({{L"Pad", 0, pty1.path(), 1}});
    clickRow(0);
    // The scripted answer No stops the forced reload before the device is given back, so the fake
    // library's log shows no RelinquishVJD.
    view.answer(BoxAnswer::No);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), std::vector<BoxRecord>{kForceQuestion});
    EXPECT_EQ(vjoyLog().find("RelinquishVJD"), std::string::npos);
}

TEST_F(LoadingTest, ForcedReloadGivesTheDeviceBackBeforeTakingItAgain) {
    load({{L"Pad", 0, pty1.path(), 1}});
    clickRow(0);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{kForceQuestion,
                                               {L"设备 'Pad' 重载成功。", L"重载成功", BoxIcon::Information,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    const std::string log = vjoyLog();
    const std::size_t firstAcquire = log.find("AcquireVJD 1");
    const std::size_t relinquish = log.find("RelinquishVJD 1");
    // Searching from just past the first AcquireVJD finds the second one, and the give-back must
    // fall between the two.
    const std::size_t secondAcquire = log.find("AcquireVJD 1", firstAcquire + 1);
    ASSERT_NE(relinquish, std::string::npos) << log;
    ASSERT_NE(secondAcquire, std::string::npos) << log;
    EXPECT_LT(relinquish, secondAcquire);
    EXPECT_EQ(runtimeCount(), 1);
}

TEST_F(LoadingTest, ReloadSelectedWithAbsentPortShowsR3) {
    // A selected device whose port is missing gives a box with the port's path, and its note takes
    // the long form with the hint.
    load({{L"Gone", 0, L"/dev/ttyNOPE", 1}});
    clickRow(0);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(
        boxes(),
        (std::vector<BoxRecord>{{L"设备 'Gone' 的串口 /dev/ttyNOPE 不存在。\n请检查连接或使用刷新按钮更新串口列表。",
                                 L"重载失败", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).statusNote(), L"串口不存在，请检查连接或使用刷新按钮更新串口列表");
}

TEST_F(LoadingTest, ReloadSelectedWithInvalidIdShowsR4) {
    load({{L"BadId", 0, pty1.path(), 17}});
    clickRow(0);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(
        boxes(),
        (std::vector<BoxRecord>{{L"设备 'BadId' 的vJoy设备ID 17 无效。\n请确保该ID对应的vJoy设备已在vJoy配置中启用。",
                                 L"重载失败", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
}

TEST_F(LoadingTest, ReloadSelectedFailingShowsR7) {
    setEnv("FAKE_VJOY_STATUS_2", "2");
    load({{L"Busy", 0, pty1.path(), 2}});
    clickRow(0);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备 'Busy' 重载失败:\n设备已被其他应用程序使用", L"重载失败",
                                                BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
}

// Two entries may carry one ID: a device that failed without a runtime object
// and a device added later on that ID. The running one keeps its object.
class SharedIdTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        setEnv("FAKE_VJOY_STATUS_1", "2");
        load({{L"Failed", 0, pty1.path(), 1}});
        unsetEnv("FAKE_VJOY_STATUS_1");
        ASSERT_EQ(entry(0).loadStatus, LoadStatus::Failed);
        addSerial(L"Running", pty2.path(), 1);
    }
};

TEST_F(SharedIdTest, ReloadOfTheFailedOneLeavesTheRunningOneAlone) {
    // Reload retries only Failed, which now fails because Running holds the ID; the one runtime
    // object stays Running's.
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(),
              (std::vector<BoxRecord>{{L"所有需要重载的设备 (1) 都加载失败。\n\n失败原因:\n设备 'Failed' (ID: 1) "
                                       L"重载失败: 设备ID '1' 已被设备 'Running' 使用。\n",
                                       L"设备重载失败", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"Running");
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    // Nor does the periodic check take it over.
    window.onTimer(PORT_CHECK_TIMER_ID);
    EXPECT_EQ(runtimeList()[0]->Name, L"Running");
    EXPECT_EQ(entry(0).statusNote(), L"设备ID '1' 已被设备 'Running' 使用。");
}

TEST_F(SharedIdTest, LostPortMarksTheDeviceWhoseObjectReportedIt) {
    // Unplugging Running's port sends a notice that marks entry 1, whose object reported it, not
    // entry 0, which shares the ID; entry 0 keeps its start-up note.
    pty2.unplug();
    deliverNextPost();
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(1).statusNote(), L"串口已断开连接");
    EXPECT_EQ(entry(0).statusNote(), L"设备已被其他应用程序使用");
}

// ---- Notices from the reader threads ----

TEST_F(LoadingTest, LostSerialPortMarksDeviceFailedAndShowsN1WhenVisible) {
    // portPulledBeforeOpenUntestable gives a reason when this platform cannot run the test, and
    // null otherwise.
    if (const char* reason = portPulledBeforeOpenUntestable()) GTEST_SKIP() << reason;
    load({{L"Pad", 0, pty1.path(), 1}});
    // The lost port is the one selected in the port box, and the window is visible, so a box
    // without an owner is expected.
    view.chooseItem(IDC_SERIAL_PORT, pty1.path());
    view.visible = true;
    pty1.unplug();
    deliverNextPost();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"串口已断开连接");
    EXPECT_EQ(view.rows.at(0)[4], L"加载失败");
    // The selected port left the port list and the port box together.
    EXPECT_EQ(window.portList(), (std::vector<std::wstring>{pty2.path(), pty3.path()}));
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items, window.portList());
    EXPECT_TRUE(debugSaw(L"设备 'Pad' (ID: 1) 的串口已断开连接"));
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备 'Pad' 的串口 " + pty1.path() +
                                                    L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n重新连接USB设备后，"
                                                    L"可以使用\"重新加载\"按钮恢复设备。",
                                                L"设备断开连接", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None}}));
    // The runtime object stays after the loss; only a reload replaces it.
    EXPECT_EQ(runtimeCount(), 1);  // stays until the device is reloaded
}

TEST_F(LoadingTest, LostSerialPortWhileHiddenShowsNoBox) {
    if (const char* reason = portPulledBeforeOpenUntestable()) GTEST_SKIP() << reason;
    load({{L"Pad", 0, pty1.path(), 1}});
    // A different port is selected and the window is hidden, so the lost port stays in the list
    // and no box appears.
    view.chooseItem(IDC_SERIAL_PORT, pty2.path());
    pty1.unplug();
    deliverNextPost();
    EXPECT_EQ(entry(0).statusNote(), L"串口已断开连接");
    EXPECT_EQ(window.portList().size(), 3u);  // another port was selected
    EXPECT_TRUE(boxes().empty());
}

TEST_F(LoadingTest, NoticesForUnknownJoystickIdAreIgnored) {
    load({{L"Pad", 0, pty1.path(), 1}});
    view.visible = true;
    // Notices for joystick ID 9, and for the largest value the cast of −1 gives, match no device
    // and are dropped without a box.
    window.onPostedMessage(32868, 9);
    window.onPostedMessage(32869, 9);
    window.onPostedMessage(32868, static_cast<std::uintptr_t>(-1));
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(LoadingTest, UdpSocketFailureIsShownWhenAddedNotASuccess) {
    UdpBlocker blocker;
    create();
    view.visible = true;
    // The blocker holds the port, so adding the device fails to open its socket.
    fillUdpForm(L"Net", blocker.port(), 1);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    const BoxRecord n2{
        L"设备 'Net' 的UDP端口 " + std::to_wstring(blocker.port()) + L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n",
        L"设备断开连接", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::ConfigWindow};
    // A socket failure box is owned by the configuration window, unlike the box for a lost serial
    // port, which has no owner.
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{n2}));
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"Socket建立失败");
    EXPECT_EQ(view.rows.at(0)[4], L"加载失败");
    EXPECT_EQ(setting(L"Device0", L"Name"), L"Net");  // kept, to be reloaded once the port is free
    boxes().clear();
    // The reader's notice still arrives: its debug line, no second box.
    deliverNextPost();
    EXPECT_TRUE(debugSaw(L"设备 'Net' (ID: 1) 的Socket建立失败"));
    EXPECT_TRUE(boxes().empty());
    // A reload while the port is still taken fails with the reason.
    clickRow(0);
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备 'Net' 重载失败:\nSocket建立失败", L"重载失败", BoxIcon::Error,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
}

TEST_F(LoadingTest, UdpSocketFailureAtStartUpListsTheDeviceFailed) {
    UdpBlocker blocker;
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort=" +
                  std::to_string(blocker.port()) + "\nJoystickId=1\n");
    // At start-up, a failed socket lists the device as Failed. Its later notice, even with the
    // window visible, gives only a debug line.
    create();
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"Socket建立失败");
    view.visible = true;
    deliverNextPost();
    EXPECT_TRUE(debugSaw(L"设备 'Net' (ID: 1) 的Socket建立失败"));
    EXPECT_TRUE(boxes().empty());
}

// A device without input for its InputTimeoutMs (here it never sends) says so
// in its row's note, and its post is not taken for another message.
TEST_F(LoadingTest, InputTimeoutIsNotedInTheDeviceRow) {
    std::string text = sectionsText({{L"Pad", 0, pty1.path(), 1}});
    // The appended key falls into [Device0], the last section in the text.
    text += "InputTimeoutMs=100\n";
    writeSettings(text);
    create();
    ASSERT_EQ(runtimeCount(), 1);
    boxes().clear();
    deliverNextPost();
    EXPECT_EQ(runtimeList()[0]->status(), DeviceStatus::InputTimeout);
    // A timeout changes the runtime status and the row's note, but the entry stays Loaded and no
    // box appears.
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(view.notes[0], L"输入超时，摇杆已回中并松开所有按钮");
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace shelltest
