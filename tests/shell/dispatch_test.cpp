// The dispatcher's own branches: creation, close to the tray, exit, tray
// commands, geometry, list selection, commands with other notification codes
// and posts from another thread arriving through the device UI link.
#include "tests/shell/shell_test_support.h"

#include <thread>

#include "device/device_messages.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

// Fixture for the dispatcher tests: it lists two pseudo-terminals as the system's ports and
// creates the window before every test, so each test starts from the state that creation leaves.
class DispatchTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The ports are set before create() so that the port enumeration done during creation sees
        // both paths.
        ports.ports = {pty1.path(), pty2.path()};
        create();
    }
    // Members are constructed with the fixture, before SetUp runs, so both paths already exist
    // when SetUp lists them.
    Pty pty1, pty2;
};

// Controls of the serial kind. Tests check the visibility of each one, and the streamed id names
// the control that failed.
const int kSerialGroup[] = {IDC_SERIAL_GROUP,      IDC_SERIAL_PORT,     IDC_BAUD_RATE,
                            IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL, IDC_REFRESH_PORTS};
// Controls of the UDP kind, checked the same way.
const int kUdpGroup[] = {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL};

TEST_F(DispatchTest, CreationStartsTimerFillsFixedItemsAndShowsSerialControls) {
    // The timer map is compared whole, so a second timer or a different period would fail the
    // check.
    EXPECT_EQ(view.timers, (std::map<unsigned, unsigned>{{1001u, 5000u}}));
    EXPECT_EQ(view.controls[IDC_CONNECTION_TYPE].items, (std::vector<std::wstring>{L"串口", L"UDP"}));
    EXPECT_EQ(view.comboSelection(IDC_CONNECTION_TYPE), 0);
    EXPECT_EQ(view.controls[IDC_BAUD_RATE].items,
              (std::vector<std::wstring>{L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"}));
    // Index 5 is the last of the six rate items, 115200, which is also the rate a UDP record read
    // from the form carries.
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 5);
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"Corvel");
    EXPECT_EQ(view.controlText(IDC_UDP_PORT), L"5000");
    EXPECT_EQ(view.controlText(IDC_DEVICE_ID), L"1");
    for (int id : kSerialGroup) EXPECT_TRUE(view.isControlVisible(id)) << id;
    for (int id : kUdpGroup) EXPECT_FALSE(view.isControlVisible(id)) << id;
    EXPECT_FALSE(view.visible);  // created hidden
}

// Only the selection-change notification switches the groups; a selection made without it changes
// nothing that is shown.
TEST_F(DispatchTest, ConnectionTypeSelectionSwitchesGroups) {
    view.choose(IDC_CONNECTION_TYPE, 1);
    window.onCommand(IDC_CONNECTION_TYPE, 9);  // another notification: nothing
    for (int id : kSerialGroup) EXPECT_TRUE(view.isControlVisible(id)) << id;
    window.onCommand(IDC_CONNECTION_TYPE, CMD_SELCHANGE);
    for (int id : kSerialGroup) EXPECT_FALSE(view.isControlVisible(id)) << id;
    for (int id : kUdpGroup) EXPECT_TRUE(view.isControlVisible(id)) << id;
    // Index 1 and an absent selection both give the UDP group; only index 0 shows the serial group
    // again.
    view.choose(IDC_CONNECTION_TYPE, -1);  // no selection counts as UDP
    window.onCommand(IDC_CONNECTION_TYPE, CMD_SELCHANGE);
    for (int id : kUdpGroup) EXPECT_TRUE(view.isControlVisible(id)) << id;
    view.choose(IDC_CONNECTION_TYPE, 0);
    window.onCommand(IDC_CONNECTION_TYPE, CMD_SELCHANGE);
    for (int id : kSerialGroup) EXPECT_TRUE(view.isControlVisible(id)) << id;
    for (int id : kUdpGroup) EXPECT_FALSE(view.isControlVisible(id)) << id;
}

TEST_F(DispatchTest, ButtonsActOnlyOnClickNotification) {
    // Notification codes 1 and 0x300 are ignored for every button, so none of these calls may
    // raise a box or add a device.
    for (int id : {IDC_ADD_DEVICE, IDC_DELETE_DEVICE, IDC_APPLY_MODIFICATION, IDC_RELOAD_DEVICES, IDC_REFRESH_PORTS}) {
        window.onCommand(id, 1);
        window.onCommand(id, 0x300);
    }
    // An id that no handler knows is ignored, even with the click code.
    window.onCommand(4242, CMD_CLICKED);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(window.deviceEntries().empty());
    // The same buttons with notification 0 each answer.
    const std::vector<std::pair<int, std::wstring>> clicks = {{IDC_DELETE_DEVICE, L"提示"},
                                                              {IDC_APPLY_MODIFICATION, L"提示"},
                                                              {IDC_RELOAD_DEVICES, L"设备状态"},
                                                              {IDC_REFRESH_PORTS, L"刷新完成"},
                                                              {IDC_ADD_DEVICE, L"设备添加成功"}};
    // Clearing the boxes before each click means a count of one proves that each click raised
    // exactly one box. Add comes last, so the other buttons act on an empty device list.
    for (const auto& [id, caption] : clicks) {
        boxes().clear();
        window.onCommand(id, CMD_CLICKED);
        ASSERT_EQ(boxes().size(), 1u) << id;
        EXPECT_EQ(boxes()[0].caption, caption) << id;
    }
}

TEST_F(DispatchTest, CloseSavesHidesAndKeepsTimerAndDevices) {
    addSerial(L"A", pty1.path(), 1);
    view.visible = true;
    // With the timers cleared first, the map checked after onClose shows that closing arms the
    // timer itself.
    view.timers.clear();
    // With the file removed, every setting read below must come from the save that onClose makes.
    std::filesystem::remove(settingsFile());
    window.onClose();
    EXPECT_FALSE(view.visible);
    EXPECT_FALSE(view.destroyed);
    EXPECT_EQ(view.timers, (std::map<unsigned, unsigned>{{1001u, 5000u}}));
    EXPECT_EQ(setting(L"General", L"DeviceCount"), L"1");
    EXPECT_EQ(setting(L"General", L"Version"), L"1.0");
    EXPECT_EQ(setting(L"General", L"AllowMultiInstance"), L"0");
    EXPECT_EQ(setting(L"Window", L"PosX"), L"100");
    // The device's runtime object survives the close, because the window is only hidden.
    EXPECT_EQ(runtimeCount(), 1);
}

TEST_F(DispatchTest, TrayExitSavesDestroysStopsTimerAndQuitsWithZero) {
    addSerial(L"A", pty1.path(), 1);
    std::filesystem::remove(settingsFile());
    // The menu command acts whatever notification code comes with it, here 0x1234.
    window.onCommand(IDM_TRAY_EXIT, 0x1234);
    EXPECT_TRUE(view.destroyed);
    EXPECT_TRUE(view.timers.empty());
    EXPECT_EQ(view.quitCode, std::optional<int>(0));
    EXPECT_EQ(setting(L"Device0", L"Name"), L"A");
}

TEST_F(DispatchTest, TrayOpenAndDoubleClickShowAndRaise) {
    // A tray event other than DoubleClick leaves the window hidden.
    window.onTrayIcon(TrayEvent::Other);
    EXPECT_FALSE(view.visible);
    window.onCommand(IDM_TRAY_OPEN, 7);
    EXPECT_TRUE(view.visible);
    EXPECT_TRUE(view.raised);
    // Both flags are reset so that the double click has to set them again on its own.
    view.visible = false;
    view.raised = false;
    window.onTrayIcon(TrayEvent::DoubleClick);
    EXPECT_TRUE(view.visible);
    EXPECT_TRUE(view.raised);
}

TEST_F(DispatchTest, MovingTheVisibleWindowSavesItsRectangle) {
    // The rectangle is given as left, top, right and bottom. It is saved as a position and a size:
    // width 470 − (−30) = 500, height 625 − 15 = 610.
    view.rect = ScreenRect{-30, 15, 470, 625};
    window.onMoveOrSize();  // hidden: nothing written
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    view.visible = true;
    window.onMoveOrSize();
    EXPECT_EQ(setting(L"Window", L"PosX"), L"-30");
    EXPECT_EQ(setting(L"Window", L"PosY"), L"15");
    EXPECT_EQ(setting(L"Window", L"Width"), L"500");
    EXPECT_EQ(setting(L"Window", L"Height"), L"610");
}

TEST_F(DispatchTest, NewSelectionFillsFormOnce) {
    addSerial(L"A", pty1.path(), 1);
    addUdp(L"B", 6123, 2);
    // The arguments read as index, now selected and previously selected. Only a row that turns
    // from unselected to selected refills the form.
    window.onListSelectionChanged(1, true, false);
    EXPECT_EQ(window.selectedIndex(), 1);
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"B");
    EXPECT_EQ(view.controlText(IDC_UDP_PORT), L"6123");
    EXPECT_EQ(view.comboSelection(IDC_CONNECTION_TYPE), 1);
    view.typeText(IDC_DEVICE_NAME, L"typed");
    window.onListSelectionChanged(1, true, true);   // already selected: no refill
    window.onListSelectionChanged(0, false, true);  // deselection: nothing
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"typed");
    EXPECT_EQ(window.selectedIndex(), 1);
    // Selecting the serial row switches the form's kind back, so the serial group reappears.
    window.onListSelectionChanged(0, true, false);
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"A");
    EXPECT_EQ(view.comboSelection(IDC_CONNECTION_TYPE), 0);
    EXPECT_TRUE(view.isControlVisible(IDC_SERIAL_PORT));
}

TEST_F(DispatchTest, PostsFromAnotherThreadArriveThroughTheLink) {
    addSerial(L"A", pty1.path(), 1);
    // Joining before the checks ensures the post from the other thread is already queued in the
    // view.
    std::thread reader([] { postToWindow(WM_DEVICE_SERIAL_LOST, 1); });
    reader.join();
    ASSERT_EQ(view.pendingPosts(), 1u);
    // The queued post has not changed the entry; only delivery on the window's side applies it.
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);  // nothing before the loop delivers it
    view.deliverPosts();
    EXPECT_EQ(entry(0).statusNote(), L"串口已断开连接");
    // Unbound: posts are dropped.
    link.attach(nullptr);
    // With no window attached to the link, the post is not queued, so nothing waits for delivery.
    postToWindow(WM_DEVICE_SOCKET_FAILED, 1);
    EXPECT_EQ(view.pendingPosts(), 0u);
}

TEST_F(DispatchTest, DeviceLayerBoxesBecomeOwnerlessBoxes) {
    // A creation error from the device layer becomes an error box with an OK button and no owner
    // window, captioned "Error".
    showDeviceNotice(DeviceNotice{DeviceNoticeKind::CreationError, L"text", {}});
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"text", L"Error", BoxIcon::Error, BoxButtons::Ok, BoxOwner::None}}));
}

}  // namespace
}  // namespace shelltest
