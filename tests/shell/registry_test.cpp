// Add, apply and delete through the dispatcher with the scripted window, the
// fake vJoy library and pseudo-terminals for serial adapters: every box of the
// three operations, the settings file after each change, and questions during
// which the port-check timer runs.
#include "tests/shell/shell_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

class RegistryTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The pseudo-terminal paths go into the port list after the base SetUp and before
        // create(), so create() already sees all three ports.
        ports.ports = {pty1.path(), pty2.path(), pty3.path()};
        create();
    }
    // pty1 carries the device under test in most cases, and pty2 and pty3 carry other devices or a
    // second port. Calling unplug() on one of them makes its port disappear while the test runs.
    Pty pty1, pty2, pty3;
};

// This is the shared second part of the invalid-ID box text. It follows the ID-specific first
// sentence in both the Add box A1 and the Apply box M2.
const std::wstring kInvalidIdText = L"\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。";

// ---- Add ----

struct InvalidIdCase {
    // The label becomes the name of the test instance through the lambda given to
    // INSTANTIATE_TEST_SUITE_P.
    const char* label;
    // This is the joystick ID typed into the add form.
    unsigned id;
    // These environment variables are set for the fake vJoy library before the Add click.
    std::vector<std::pair<std::string, std::string>> env;
};

class AddInvalidIdTest : public RegistryTest, public ::testing::WithParamInterface<InvalidIdCase> {};

// Each case must end with exactly one A1 error box, no entry, no runtime object and no settings
// file. That shows the ID is rejected before anything is created or saved.
TEST_P(AddInvalidIdTest, RefusedWithBoxA1) {
    // The variables are set before the click, so the fake library sees them when the ID is
    // checked.
    for (const auto& [name, value] : GetParam().env) setEnv(name, value);
    fillSerialForm(L"Pad", pty1.path(), GetParam().id);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    // The box text quotes the ID, so the case with ID 17 expects "设备ID '17' 无效。" followed by
    // kInvalidIdText.
    const std::wstring id = std::to_wstring(GetParam().id);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备ID '" + id + L"' 无效。" + kInvalidIdText, L"无效的设备ID",
                                                BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_TRUE(window.deviceEntries().empty());
    EXPECT_EQ(runtimeCount(), 0);
    // The file not existing at all proves that nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// IDs 0 and 17 are rejected under the default fake environment. The other two cases use
// valid-range IDs 3 and 4 and fail only because of the variable each one sets. The instance names
// come out as Cases/AddInvalidIdTest.zero and so on.
INSTANTIATE_TEST_SUITE_P(Cases, AddInvalidIdTest,
                         ::testing::Values(InvalidIdCase{"zero", 0, {}}, InvalidIdCase{"seventeen", 17, {}},
                                           InvalidIdCase{"driverDisabled", 3, {{"FAKE_VJOY_ENABLED", "0"}}},
                                           InvalidIdCase{"deviceMissing", 4, {{"FAKE_VJOY_STATUS_4", "3"}}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A successful serial add shows box A8, leaves one Loaded entry with one runtime object, and fills
// a list row. It also writes the settings file: DeviceCount=1, a complete Device0 section and the
// Window section. UdpPort is written as 5000 even though the device uses a serial port.
TEST_F(RegistryTest, AddSerialAppendsEntrySavesAndShowsA8) {
    fillSerialForm(L"手柄", pty1.path(), 2, L"57600");
    // The invert-Y box is checked directly on the scripted view, and the test expects it saved as
    // InvertYAxis=1.
    view.setChecked(IDC_INVERT_Y, true);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"已成功添加设备 '手柄'", L"设备添加成功", BoxIcon::Information,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(entry(0).settings.BaudRate, 57600);
    EXPECT_EQ(runtimeCount(), 1);
    // The row columns are name, connection type, "port / baud", joystick ID and status.
    EXPECT_EQ(view.rows.at(0), (WindowView::DeviceRow{L"手柄", L"串口", pty1.path() + L" / 57600", L"2", L"已加载"}));
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"1");
    EXPECT_EQ(setting(L"Device0", L"Name"), L"手柄");
    EXPECT_EQ(setting(L"Device0", L"SerialPort"), pty1.path());
    EXPECT_EQ(setting(L"Device0", L"BaudRate"), L"57600");
    EXPECT_EQ(setting(L"Device0", L"UdpPort"), L"5000");
    EXPECT_EQ(setting(L"Device0", L"JoystickId"), L"2");
    EXPECT_EQ(setting(L"Device0", L"InvertYAxis"), L"1");
    EXPECT_EQ(setting(L"Window", L"Width"), L"480");
}

// The new device reuses both pty1 and ID 1. The result is the hard error A2, not the A4 question
// that the port clash alone would raise, and the entry count stays at one.
TEST_F(RegistryTest, AddWithIdOfRunningDeviceShowsA2EvenOnSamePort) {
    addSerial(L"First", pty1.path(), 1);
    fillSerialForm(L"Second", pty1.path(), 1);  // same port too: the ID check comes first
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(),
              (std::vector<BoxRecord>{{L"设备ID '1' 已被设备 'First' 使用。\n\n请更改设备ID后再添加。", L"设备ID重复",
                                       BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(window.deviceEntries().size(), 1u);
}

// The same UDP port with a different ID, 2, fails only on the port check. For UDP this is the hard
// error A3, while an occupied serial port leads to the A4 question. The first device keeps
// running.
TEST_F(RegistryTest, AddUdpOnPortOfRunningUdpDeviceShowsA3) {
    const int port = freeUdpPort();
    addUdp(L"Net", port, 1);
    fillUdpForm(L"Net2", port, 2);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{
                           {L"UDP端口 " + std::to_wstring(port) + L" 已被设备 'Net' 使用。\n\n请尝试使用其他端口。",
                            L"端口被占用", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(runtimeCount(), 1);
}

// Answering No to A4 leaves everything as it was. The question is the only box, Old keeps its
// name, and its runtime object still holds ID 1.
TEST_F(RegistryTest, AddOnOccupiedSerialPortAsksA4AndNoChangesNothing) {
    addSerial(L"Old", pty1.path(), 1);
    fillSerialForm(L"New", pty1.path(), 2);
    view.answer(BoxAnswer::No);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(),
              (std::vector<BoxRecord>{{L"串口 '" + pty1.path() + L"' 已被设备 'Old' 使用。\n\n是否要修改现有设备？",
                                       L"设备已存在", BoxIcon::Question, BoxButtons::YesNo, BoxOwner::ConfigWindow}}));
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).settings.Name, L"Old");
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->JoystickId, 1u);
}

// Answering Yes replaces Old where it stands. Other at index 0 shows that the replacement keeps
// index 1 instead of being appended. The object on ID 1 is gone, one exists on ID 2, Device1 is
// rewritten and the count stays at 2.
TEST_F(RegistryTest, AddOnOccupiedSerialPortYesReplacesEntryInPlace) {
    addSerial(L"Other", pty2.path(), 5);
    addSerial(L"Old", pty1.path(), 1);
    fillSerialForm(L"New", pty1.path(), 2);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    // The first box is the A4 question and the second is the update success box.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], (BoxRecord{L"已成功更新设备 'New'", L"设备更新成功", BoxIcon::Information, BoxButtons::Ok,
                                     BoxOwner::ConfigWindow}));
    ASSERT_EQ(window.deviceEntries().size(), 2u);
    EXPECT_EQ(entry(1).settings.Name, L"New");
    EXPECT_EQ(entry(1).settings.JoystickId, 2u);
    EXPECT_EQ(findRuntimeObject(1), -1);
    EXPECT_GE(findRuntimeObject(2), 0);
    EXPECT_EQ(setting(L"Device1", L"Name"), L"New");
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"2");
}

// The old object is removed before the new one is created, so a failed creation leaves nothing
// running. The entry keeps Old's settings, is marked Failed with the fake library's reason, and
// its row shows the failed status. A later port-check tick brings it back.
TEST_F(RegistryTest, AddReplacementWhoseCreationFailsShowsA6AndDoesNotRestore) {
    addSerial(L"Old", pty1.path(), 1);
    setEnv("FAKE_VJOY_STATUS_2", "2");  // held by another program
    fillSerialForm(L"New", pty1.path(), 2);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], (BoxRecord{L"无法创建操纵杆设备 'New'\n\n错误详情: 设备已被其他应用程序使用", L"错误",
                                     BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}));
    EXPECT_EQ(runtimeCount(), 0);
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).settings.Name, L"Old");
    // Nothing runs for it any more, and the list says so with the reason.
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"设备已被其他应用程序使用");
    EXPECT_EQ(view.rows.at(0)[4], L"加载失败");
    // The periodic check restores it, its port being present.
    window.onTimer(PORT_CHECK_TIMER_ID);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->entryKey(), entry(0).key);
}

// When two entries share a port, the A4 question names the one that has a running object. That is
// Y at index 1, not the earlier entry X. Only Y is replaced, by Z at index 1, and X keeps ID 17,
// stays Failed and keeps section Device0.
TEST_F(RegistryTest, AddReplacementReplacesTheDeviceNamedInTheQuestion) {
    // X failed (invalid ID) and Y runs, both on pty1; X comes first.
    writeSettings("[General]\nDeviceCount=2\n[Device0]\nName=X\nConnectionType=0\nSerialPort=" + toUtf8(pty1.path()) +
                  "\nJoystickId=17\n[Device1]\nName=Y\nConnectionType=0\nSerialPort=" + toUtf8(pty1.path()) +
                  "\nJoystickId=1\n");
    // onCreate loads the settings written above. X fails because 17 is an invalid ID, as in the A1
    // cases.
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    ASSERT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    // The load-time boxes are cleared, so the indices below count only the boxes from the Add
    // flow.
    boxes().clear();
    fillSerialForm(L"Z", pty1.path(), 2);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, L"串口 '" + pty1.path() + L"' 已被设备 'Y' 使用。\n\n是否要修改现有设备？");
    EXPECT_EQ(boxes()[1].caption, L"设备更新成功");
    ASSERT_EQ(window.deviceEntries().size(), 2u);
    EXPECT_EQ(entry(0).settings.Name, L"X");
    EXPECT_EQ(entry(0).settings.JoystickId, 17u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(1).settings.Name, L"Z");
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"Z");
    EXPECT_EQ(runtimeList()[0]->entryKey(), entry(1).key);
    EXPECT_EQ(setting(L"Device0", L"Name"), L"X");
    EXPECT_EQ(setting(L"Device1", L"Name"), L"Z");
}

// After the answer, the replacement looks up the old object again by its joystick ID. If the
// object disappeared while the question was open, the Add stops with an error box and creates
// nothing, which leaves zero runtime objects.
TEST_F(RegistryTest, AddReplacementFindsTheOldObjectByIdAfterTheQuestion) {
    addSerial(L"Old", pty1.path(), 1);
    fillSerialForm(L"New", pty1.path(), 2);
    // While the question is open the old device's object goes away.
    view.answer([&](const BoxRecord&) {
        // findRuntimeObject returns the runtime index for ID 1, and removing that object mimics it
        // going away during the question.
        removeRuntimeObject(findRuntimeObject(1));
        return BoxAnswer::Yes;
    });
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1],
              (BoxRecord{L"无法删除现有设备", L"错误", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}));
    EXPECT_EQ(runtimeCount(), 0);
}

// A plain add whose creation fails shows A6 with the fake library's detail and adds no entry. The
// replacement case instead keeps the old entry and marks it Failed.
TEST_F(RegistryTest, AddWhoseCreationFailsShowsA6) {
    setEnv("FAKE_VJOY_STATUS_3", "2");
    fillSerialForm(L"Pad", pty1.path(), 3);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"无法创建操纵杆设备 'Pad'\n\n错误详情: 设备已被其他应用程序使用",
                                                L"错误", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
    EXPECT_TRUE(window.deviceEntries().empty());
}

// When checking the ID for a new device, only devices that have a runtime object count. Once
// Gone's object is removed, ID 1 is free and Second is added as entry 1 with that ID.
TEST_F(RegistryTest, AddWithIdOfFailedDeviceWithoutObjectSucceeds) {
    addSerial(L"Gone", pty1.path(), 1);
    pty1.unplug();
    deliverNextPost();                          // the reader reports the lost port
    removeRuntimeObject(findRuntimeObject(1));  // as after a failed restart
    boxes().clear();
    fillSerialForm(L"Second", pty2.path(), 1);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"设备添加成功");
    ASSERT_EQ(window.deviceEntries().size(), 2u);
    EXPECT_EQ(entry(1).settings.JoystickId, 1u);
}

// ---- Apply ----

TEST_F(RegistryTest, ApplyWithoutSelectionShowsM1) {
    // No row was clicked, so nothing is selected and M1 is the only box.
    addSerial(L"Pad", pty1.path(), 1);
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"请先选择一个设备", L"提示", BoxIcon::Information, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
}

// Apply works from the window's selectedIndex, not from the view's highlighted row. A refresh
// clears the highlight to -1 but keeps the index, and Apply still succeeds and selects row 0 again
// afterwards.
TEST_F(RegistryTest, ApplyChangingNameRecreatesObjectSavesAndReselects) {
    addSerial(L"Pad", pty1.path(), 1);
    clickRow(0);
    EXPECT_EQ(window.selectedIndex(), 0);
    window.refreshDeviceList();  // a refresh keeps selectedIndex
    EXPECT_EQ(view.selectedRow, -1);
    // A change to the name alone still recreates the runtime object, which then carries the new
    // name, and rewrites Device0.
    view.typeText(IDC_DEVICE_NAME, L"Renamed");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备参数已更新", L"成功", BoxIcon::Information, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"Renamed");
    EXPECT_EQ(entry(0).settings.Name, L"Renamed");
    EXPECT_EQ(view.selectedRow, 0);
    EXPECT_EQ(window.selectedIndex(), 0);
    EXPECT_EQ(setting(L"Device0", L"Name"), L"Renamed");
}

TEST_F(RegistryTest, ApplyWithInvalidNewIdShowsM2) {
    addSerial(L"Pad", pty1.path(), 1);
    clickRow(0);
    // An empty ID field is read as 0, so M2 quotes '0'.
    view.typeText(IDC_DEVICE_ID, L"");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备ID '0' 无效。" + kInvalidIdText, L"无效的设备ID", BoxIcon::Error,
                                                BoxButtons::Ok, BoxOwner::ConfigWindow}}));
}

// Giving row A the ID of the running device B is rejected with M3, which names B.
TEST_F(RegistryTest, ApplyWithIdOfAnotherRunningDeviceShowsM3) {
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    clickRow(0);
    view.typeText(IDC_DEVICE_ID, L"2");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"设备ID '2' 已被设备 'B' 使用。\n\n请选择其他设备ID。", L"设备ID冲突",
                                                BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
}

// Changing the ID asks M4. Answering No keeps ID 1 both in the entry and on the runtime object.
TEST_F(RegistryTest, ApplyNewIdAsksM4AndNoStops) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    view.typeText(IDC_DEVICE_ID, L"4");
    view.answer(BoxAnswer::No);
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"更改设备ID将导致需要重新连接到vJoy设备。\n\n是否继续?", L"确认修改",
                                                BoxIcon::Question, BoxButtons::YesNo, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(entry(0).settings.JoystickId, 1u);
    EXPECT_GE(findRuntimeObject(1), 0);
}

// Row 1 (Net2) gets Net1's UDP port, so M5 names Net1.
TEST_F(RegistryTest, ApplyUdpPortOfAnotherUdpDeviceShowsM5) {
    const int taken = freeUdpPort();
    addUdp(L"Net1", taken, 1);
    addUdp(L"Net2", freeUdpPort(), 2);
    clickRow(1);
    view.typeText(IDC_UDP_PORT, std::to_wstring(taken));
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(
        boxes(),
        (std::vector<BoxRecord>{{L"UDP端口 " + std::to_wstring(taken) + L" 已被设备 'Net1' 使用。\n\n请选择其他端口。",
                                 L"端口冲突", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}}));
}

// A's only runtime object is removed at index 0. Apply has to delete the old object first, finds
// none, shows M6 and stops.
TEST_F(RegistryTest, ApplyOnFailedDeviceWithoutObjectShowsM6) {
    addSerial(L"A", pty1.path(), 1);
    removeRuntimeObject(0);
    clickRow(0);
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"无法删除原设备，修改失败", L"错误", BoxIcon::Error, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
}

// The fake library reports ID 6 as held. After Yes to M4, creating the new device fails with M8
// and the old device is restored on ID 1. The runtime object, the entry and the saved settings all
// still show ID 1.
TEST_F(RegistryTest, ApplyFailingCreationShowsM8AndRestoresOldDevice) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    setEnv("FAKE_VJOY_STATUS_6", "2");
    view.typeText(IDC_DEVICE_ID, L"6");
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], (BoxRecord{L"无法更新设备参数\n\n错误详情: 设备已被其他应用程序使用", L"错误", BoxIcon::Error,
                                     BoxButtons::Ok, BoxOwner::ConfigWindow}));
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->JoystickId, 1u);
    EXPECT_EQ(entry(0).settings.JoystickId, 1u);
    EXPECT_EQ(setting(L"Device0", L"JoystickId"), L"1");
}

// This is a name-only change, so no M4 question appears. After the old object gives up ID 1, the
// fake library reports ID 1 as held, and both the new device and the restore of the old one fail.
// The first box is the creation error and the second is the M9 warning.
TEST_F(RegistryTest, ApplyWhenOldDeviceCannotBeRestoredShowsM9) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    view.typeText(IDC_DEVICE_NAME, L"A2");
    // Once our object gives the device back, another program holds it.
    setEnv("FAKE_VJOY_STATUS_1", "2");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].caption, L"错误");
    EXPECT_EQ(boxes()[1], (BoxRecord{L"无法恢复原设备，请重新添加设备", L"警告", BoxIcon::Warning, BoxButtons::Ok,
                                     BoxOwner::ConfigWindow}));
    EXPECT_EQ(runtimeCount(), 0);
    EXPECT_EQ(entry(0).settings.Name, L"A");
    // Nothing runs for it: failed with the reason, so that a reload takes it.
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"设备已被其他应用程序使用");
    // With the variable cleared, a reload picks up the Failed entry: it reports one device and
    // brings the entry back to Loaded with a runtime object.
    unsetEnv("FAKE_VJOY_STATUS_1");
    boxes().clear();
    view.selectedRow = -1;
    window.onCommand(IDC_RELOAD_DEVICES, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, L"已成功重新加载 1 个设备。");
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runtimeCount(), 1);
}

// X (failed, no object) and Y (running) share ID 1. Applying to X must not touch Y's object just
// because the IDs match. It finds no object of X's own, shows M6, and leaves Y running and tied to
// entry 1.
TEST_F(RegistryTest, ApplyOnFailedDeviceSharingItsIdLeavesTheRunningDeviceAlone) {
    // X's port is absent (failed, no object); Y runs on the same ID.
    writeSettings(
        "[General]\nDeviceCount=2\n[Device0]\nName=X\nConnectionType=0\nSerialPort=/dev/ttyGONE\n"
        "JoystickId=1\n[Device1]\nName=Y\nConnectionType=0\nSerialPort=" +
        toUtf8(pty1.path()) + "\nJoystickId=1\n");
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    ASSERT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    boxes().clear();
    clickRow(0);
    view.typeText(IDC_DEVICE_NAME, L"X2");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"无法删除原设备，修改失败", L"错误", BoxIcon::Error, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"Y");
    EXPECT_EQ(runtimeList()[0]->entryKey(), entry(1).key);
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(entry(0).settings.Name, L"X");
}

// After M4, Apply finds the selected device's object again by joystick ID instead of using a
// runtime index taken earlier. The tick during the question reorders the runtime list, yet A ends
// on ID 3, B is restarted on ID 2, and nothing remains on ID 1.
TEST_F(RegistryTest, TimerTickDuringM4FindsDeviceAgainByJoystickId) {
    // B's port is lost, so B's dead object sits before A's in the runtime list.
    addSerial(L"B", pty2.path(), 2);
    addSerial(L"A", pty1.path(), 1);
    pty2.unplug();
    deliverNextPost();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    boxes().clear();
    clickRow(1);
    // Row 1 is A. Changing its ID from 1 to 3 raises M4.
    view.typeText(IDC_DEVICE_ID, L"3");
    view.answer([&](const BoxRecord&) {
        // While the question is open B's port is back and the timer restarts
        // B: its object moves to the end of the runtime list, A's moves up.
        ports.present.insert(pty2.path());
        window.onTimer(PORT_CHECK_TIMER_ID);
        return BoxAnswer::Yes;
    });
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(runtimeCount(), 2);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(entry(1).settings.JoystickId, 3u);
    const int b = findRuntimeObject(2);
    const int a = findRuntimeObject(3);
    ASSERT_GE(b, 0);
    ASSERT_GE(a, 0);
    EXPECT_EQ(runtimeList()[b]->Name, L"B");
    EXPECT_EQ(runtimeList()[a]->Name, L"A");
    EXPECT_EQ(findRuntimeObject(1), -1);
    EXPECT_EQ(boxes().back(),
              (BoxRecord{L"设备参数已更新", L"成功", BoxIcon::Information, BoxButtons::Ok, BoxOwner::ConfigWindow}));
}

// ---- Delete ----

TEST_F(RegistryTest, DeleteWithoutSelectedRowShowsD1) {
    // Delete depends on the visible row selection, unlike Apply. After the refresh clears the
    // highlight, Delete shows D1 even though selectedIndex is still 0, and the entry stays.
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    window.refreshDeviceList();  // no row shows a selection now
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"请先选择一个设备", L"提示", BoxIcon::Information, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
    EXPECT_EQ(window.deviceEntries().size(), 1u);
}

// Answering No to D2 keeps both the entry and its runtime object.
TEST_F(RegistryTest, DeleteAskedD2AndNoKeepsDevice) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    view.answer(BoxAnswer::No);
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"确定要删除设备 'A' 吗？", L"确认删除", BoxIcon::Question,
                                                BoxButtons::YesNo, BoxOwner::ConfigWindow}}));
    EXPECT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(runtimeCount(), 1);
}

// Deleting the middle device of three compacts the sections: C moves from Device2 to Device1 and
// Device2 goes away, with "<absent>" returned for the missing key. DeviceCount becomes 2, the
// selection is cleared to -1, the object on ID 2 is removed, and two rows remain.
TEST_F(RegistryTest, DeleteSecondOfThreeRenumbersSections) {
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    addSerial(L"C", pty3.path(), 3);
    clickRow(1);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    EXPECT_EQ(boxes().size(), 1u);
    ASSERT_EQ(window.deviceEntries().size(), 2u);
    EXPECT_EQ(window.selectedIndex(), -1);
    EXPECT_EQ(findRuntimeObject(2), -1);
    EXPECT_EQ(runtimeCount(), 2);
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"2");
    EXPECT_EQ(setting(L"Device0", L"Name"), L"A");
    EXPECT_EQ(setting(L"Device1", L"Name"), L"C");
    EXPECT_EQ(setting(L"Device2", L"Name"), L"<absent>");
    EXPECT_EQ(view.rows.size(), 2u);
}

// Deleting the only device writes DeviceCount=0 and removes Device0. The fake vJoy log records
// that ID 1 was given back.
TEST_F(RegistryTest, DeleteLastDeviceWritesCountZero) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"0");
    EXPECT_EQ(setting(L"Device0", L"Name"), L"<absent>");
    EXPECT_EQ(runtimeCount(), 0);
    // vJoy device given back.
    EXPECT_NE(vjoyLog().find("RelinquishVJD 1"), std::string::npos);
}

// Both entries use ID 1, but only Running has an object. Deleting Failed must remove only Failed's
// entry and must not remove Running's object by ID.
TEST_F(RegistryTest, DeleteFailedDeviceKeepsRunningDeviceSharingItsId) {
    addSerial(L"Failed", pty1.path(), 1);
    removeRuntimeObject(0);  // its object is gone, as after a failed restore
    // This add succeeds with ID 1 because a failed device without an object does not block the ID.
    addSerial(L"Running", pty2.path(), 1);
    ASSERT_EQ(runtimeCount(), 1);
    clickRow(0);
    view.answer(BoxAnswer::Yes);
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).settings.Name, L"Running");
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"Running");
}

// D2 deletes the row it asked about even though the tick during the question restarts B and shifts
// runtime positions. A, the selected row, is deleted, while B remains Loaded with its object.
TEST_F(RegistryTest, TimerTickDuringD2DeletesTheRowAskedAbout) {
    addSerial(L"B", pty2.path(), 2);
    addSerial(L"A", pty1.path(), 1);
    pty2.unplug();
    deliverNextPost();
    boxes().clear();
    clickRow(1);
    view.answer([&](const BoxRecord&) {
        ports.present.insert(pty2.path());
        window.onTimer(PORT_CHECK_TIMER_ID);  // restarts B: runtime positions change
        return BoxAnswer::Yes;
    });
    window.onCommand(IDC_DELETE_DEVICE, CMD_CLICKED);
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).settings.Name, L"B");
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->Name, L"B");
}

}  // namespace
}  // namespace shelltest
