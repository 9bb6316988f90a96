// The Win32 configuration window in this process (under Wine with a
// display): the window itself, every control's class, id, text (WM_GETTEXT),
// styles, rectangle, font and visibility in serial and UDP mode, the list's
// columns, and the dispatch of a user's command through the real message path
// up to a message box, answered from inside its own modal loop.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_ui.h"
#include "device/runtime_list.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/config_window.h"
#include "shell/device_ui_link.h"
#include "shell/port_source.h"
#include "shell/win32/control_table.h"
#include "shell/ui_text.h"
#include "shell/win32/win32_window_view.h"
#include "tests/shell/shell_test_platform.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace {

struct ExpectedControl {
    const wchar_t* className;
    std::wstring text;  // what WM_GETTEXT gives once the logic filled the form
    DWORD style;        // beyond WS_CHILD | WS_VISIBLE
    int id;
    RECT rect;  // x, y, right, bottom in client pixels (combo boxes: dropped down)
};

constexpr DWORD kStop = WS_TABSTOP | WS_GROUP;
constexpr DWORD kCombo = kStop | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr int kSerialOnly[] = {1010, 1012, 1003, 1019, 1013, 1004};
constexpr int kUdpOnly[] = {1011, 1014, 1005};

RECT box(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// The controls in creation order, as the window must make them.
std::vector<ExpectedControl> expectedControls() {
    return {
        {L"Static", L"连接类型:", SS_RIGHT, 1020, box(25, 23, 80, 24)},
        {L"ComboBox", L"串口", kCombo, 1001, box(115, 20, 325, 192)},
        {L"Static", L"设备名称:", SS_RIGHT, 1021, box(25, 58, 80, 24)},
        {L"Edit", L"Corvel", kStop | WS_BORDER | ES_AUTOHSCROLL, 1002, box(115, 55, 325, 24)},
        {L"Button", L"串口设置", BS_GROUPBOX, 1010, box(25, 90, 415, 100)},
        {L"Static", L"串口号:", SS_RIGHT, 1012, box(35, 123, 70, 24)},
        {L"ComboBox", L"COM2", kCombo, 1003, box(115, 120, 245, 192)},
        {L"Button", L"刷新", kStop, 1019, box(365, 120, 70, 24)},
        {L"Static", L"波特率:", SS_RIGHT, 1013, box(35, 158, 70, 24)},
        {L"ComboBox", L"115200", kCombo, 1004, box(115, 155, 325, 192)},
        {L"Button", L"UDP设置", BS_GROUPBOX, 1011, box(25, 90, 415, 100)},
        {L"Static", L"端口:", SS_RIGHT, 1014, box(35, 123, 70, 24)},
        {L"Edit", L"5000", kStop | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 1005, box(115, 120, 325, 24)},
        {L"Static", L"设备ID:", SS_RIGHT, 1022, box(25, 203, 80, 24)},
        {L"Edit", L"1", kStop | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 1006, box(115, 200, 325, 24)},
        {L"Button", L"反转X轴", kStop | BS_AUTOCHECKBOX, 1017, box(115, 235, 152, 24)},
        {L"Button", L"反转Y轴", WS_TABSTOP | BS_AUTOCHECKBOX, 1018, box(277, 235, 162, 24)},
        {L"Button", L"添加设备", kStop, 1007, box(54, 280, 80, 28)},
        {L"Button", L"应用修改", WS_TABSTOP, 1015, box(146, 280, 80, 28)},
        {L"Button", L"删除设备", WS_TABSTOP, 1008, box(238, 280, 80, 28)},
        {L"Button", L"重新加载", WS_TABSTOP, 1016, box(330, 280, 80, 28)},
        {L"SysListView32", L"", kStop | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 1009, box(25, 323, 415, 200)},
        // Below the list, inside the 551 of client area: the live monitor
        // the diagnostic report and the language.
        {L"Button", L"实时监视", kStop, 1023, box(25, 526, 80, 23)},
        {L"Button", L"诊断信息", WS_TABSTOP, 1036, box(117, 526, 80, 23)},
        {L"Button", L"English", WS_TABSTOP, 1024, box(360, 526, 80, 23)},
    };
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring textOf(HWND window) {
    wchar_t text[256] = {};
    ::SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

RECT clientRectOf(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// What each window was asked to be when CreateWindowExW made it: system
// controls change their own styles afterwards (an edit box draws its border
// itself, a combo box hands WS_VSCROLL to its list, a combo box's height is
// its closed height), so the request is what the window's code decides.
struct Requested {
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
};
std::map<HWND, Requested> gRequested;

LRESULT CALLBACK recordCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        gRequested[reinterpret_cast<HWND>(wParam)] =
            Requested{static_cast<DWORD>(cs->style), cs->dwExStyle, RECT{cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy}};
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<HWND> childrenInOrder(HWND parent) {
    std::vector<HWND> children;
    for (HWND c = ::GetWindow(parent, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    return children;
}

bool ownVisible(HWND window) { return (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Records the message box open in this thread and answers it, from a timer
// that fires inside the box's own modal loop.
struct BoxSeen {
    std::wstring caption;
    std::wstring text;
};
BoxSeen gBoxSeen;

BOOL CALLBACK findBoxText(HWND child, LPARAM) {
    if (lower(classOf(child)) == L"static" && !textOf(child).empty()) gBoxSeen.text = textOf(child);
    return TRUE;
}

void CALLBACK answerOpenBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = ::FindWindowW(L"#32770", nullptr);
    if (box == nullptr || ::GetWindowThreadProcessId(box, nullptr) != ::GetCurrentThreadId()) return;
    ::KillTimer(nullptr, timer);
    gBoxSeen.caption = textOf(box);
    ::EnumChildWindows(box, &findBoxText, 0);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

class FixedPorts : public PortSource {
public:
    std::vector<std::wstring> listPorts() override { return {L"COM2", L"COM10"}; }
    bool portPresent(const std::wstring&) override { return false; }
};

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(settingsPath()), ignored);
        link_.attach(&view_);
        setDeviceUi(&link_);
        gRequested.clear();
        HHOOK hook = ::SetWindowsHookExW(WH_CBT, &recordCreation, nullptr, ::GetCurrentThreadId());
        ASSERT_TRUE(view_.create(nullptr, nullptr));
        ::UnhookWindowsHookEx(hook);
        window_ = view_.handle();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        clearRuntimeList();
        setDeviceUi(nullptr);
        link_.attach(nullptr);
        if (view_.handle() != nullptr) view_.destroyWindow();
        // The destruction posted the quit message; it belongs to no loop here.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(settingsPath()), ignored);
    }

    HWND control(int id) const { return ::GetDlgItem(window_, id); }
    void chooseConnection(int index) {
        ::SendMessageW(control(1001), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // What the combo box sends its parent when the user picks an item.
        ::SendMessageW(window_, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control(1001)));
    }

    // A running UDP device "Pad" on joystick 4, selected, its monitor open.
    HWND openMonitorOfAUdpDevice() {
        chooseConnection(1);
        ::SetWindowTextW(control(1002), L"Pad");
        const std::wstring port = std::to_wstring(shelltest::freeUdpPort());
        ::SetWindowTextW(control(1005), port.c_str());
        ::SetWindowTextW(control(1006), L"4");
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &answerOpenBox);
        ::SendMessageW(control(1007), BM_CLICK, 0, 0);
        ::KillTimer(nullptr, timer);
        if (runtimeList().size() != 1u) return nullptr;
        view_.selectDeviceRow(0);
        ::SendMessageW(control(IDC_OPEN_MONITOR), BM_CLICK, 0, 0);
        return view_.monitor().handle();
    }

    FixedPorts ports_;
    ConfigWindow logic_{ports_};
    Win32WindowView view_{logic_, ::GetModuleHandleW(nullptr)};
    DeviceUiLink link_;
    HWND window_ = nullptr;
};

TEST_F(Win32WindowTest, WindowIsCreatedHiddenWithItsClassTitleStyleAndSize) {
    EXPECT_EQ(classOf(window_), L"TessalyConfigWindow");
    EXPECT_EQ(textOf(window_), L"Tessaly");
    EXPECT_EQ(::FindWindowW(L"TessalyConfigWindow", nullptr), window_);
    const LONG style = ::GetWindowLongW(window_, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE), 0);
    ASSERT_EQ(gRequested.count(window_), 1u);
    EXPECT_EQ(gRequested[window_].style, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(gRequested[window_].exStyle & ~static_cast<DWORD>(WS_EX_WINDOWEDGE), 0u);  // the system adds the edge
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    EXPECT_EQ(outer.right - outer.left, 480);
    EXPECT_EQ(outer.bottom - outer.top, 590);
    EXPECT_FALSE(::IsWindowVisible(window_));
}

// A height above the minimum in the settings file (the 660 a previous
// version saved) is the user's: the window takes it and saves it again; a
// smaller one is raised to 590.
TEST_F(Win32WindowTest, ASavedHeightAboveTheMinimumIsKept) {
    const std::wstring path = settingsPath();
    for (const auto& [saved, placed] : {std::pair{L"660", 660}, std::pair{L"500", 590}}) {
        ASSERT_TRUE(writePrivateProfileString(L"Window", L"PosX", L"40", path));
        ASSERT_TRUE(writePrivateProfileString(L"Window", L"PosY", L"50", path));
        ASSERT_TRUE(writePrivateProfileString(L"Window", L"Width", L"480", path));
        ASSERT_TRUE(writePrivateProfileString(L"Window", L"Height", saved, path));
        logic_.onCreate();  // what creation reads of the file, again
        RECT outer{};
        ::GetWindowRect(window_, &outer);
        EXPECT_EQ(outer.right - outer.left, 480);
        EXPECT_EQ(outer.bottom - outer.top, placed);
        logic_.saveSettings();
        EXPECT_EQ(getPrivateProfileString(L"Window", L"Height", L"-", 16, path), std::to_wstring(placed));
    }
}

TEST_F(Win32WindowTest, EveryControlHasItsClassTextStyleIdRectangleAndFont) {
    const std::vector<ExpectedControl> expected = expectedControls();
    const std::vector<HWND> children = childrenInOrder(window_);
    ASSERT_EQ(children.size(), expected.size());
    const HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& e = expected[i];
        HWND c = children[i];
        SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(e.id));
        EXPECT_EQ(lower(classOf(c)), lower(e.className));
        EXPECT_EQ(::GetDlgCtrlID(c), e.id);
        EXPECT_EQ(toUtf8(textOf(c)), toUtf8(e.text));
        ASSERT_EQ(gRequested.count(c), 1u);
        const Requested& asked = gRequested[c];
        EXPECT_EQ(asked.style, WS_CHILD | WS_VISIBLE | e.style);
        EXPECT_EQ(asked.exStyle, 0u);
        EXPECT_EQ(asked.rect.left, e.rect.left);
        EXPECT_EQ(asked.rect.top, e.rect.top);
        EXPECT_EQ(asked.rect.right, e.rect.right);
        EXPECT_EQ(asked.rect.bottom, e.rect.bottom);
        EXPECT_EQ(::GetParent(c), window_);
        // Where the control is: a combo box is as high as its closed box.
        const RECT r = clientRectOf(c);
        EXPECT_EQ(r.left, e.rect.left);
        EXPECT_EQ(r.top, e.rect.top);
        EXPECT_EQ(r.right, e.rect.right);
        if (lower(e.className) != L"combobox") {
            EXPECT_EQ(r.bottom, e.rect.bottom);
        }
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(::SendMessageW(c, WM_GETFONT, 0, 0)), font);
    }
}

TEST_F(Win32WindowTest, FixedItemsAndPortsFillTheComboBoxes) {
    const auto items = [&](int id) {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(::SendMessageW(control(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            ::SendMessageW(control(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.emplace_back(text);
        }
        return texts;
    };
    EXPECT_EQ(items(1001), (std::vector<std::wstring>{L"串口", L"UDP"}));
    EXPECT_EQ(items(1004), (std::vector<std::wstring>{L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"}));
    EXPECT_EQ(::SendMessageW(control(1004), CB_GETCURSEL, 0, 0), 5);
    // Natural order of the port source, item for item.
    EXPECT_EQ(items(1003), (std::vector<std::wstring>{L"COM2", L"COM10"}));
}

TEST_F(Win32WindowTest, SerialAndUdpModesShowOneGroupAtATime) {
    for (int id : kSerialOnly) EXPECT_TRUE(ownVisible(control(id))) << id;
    for (int id : kUdpOnly) EXPECT_FALSE(ownVisible(control(id))) << id;
    chooseConnection(1);
    for (int id : kSerialOnly) EXPECT_FALSE(ownVisible(control(id))) << id;
    for (int id : kUdpOnly) EXPECT_TRUE(ownVisible(control(id))) << id;
    for (int id : {1001, 1002, 1006, 1017, 1018, 1007, 1015, 1008, 1016, 1009})
        EXPECT_TRUE(ownVisible(control(id))) << id;
    chooseConnection(0);
    for (int id : kSerialOnly) EXPECT_TRUE(ownVisible(control(id))) << id;
    for (int id : kUdpOnly) EXPECT_FALSE(ownVisible(control(id))) << id;
}

TEST_F(Win32WindowTest, DeviceListHasFiveLeftAlignedColumnsAndItsExtendedStyles) {
    HWND list = control(1009);
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
    const std::vector<std::pair<std::wstring, int>> columns = {
        {L"名称", 103}, {L"类型", 62}, {L"连接信息", 124}, {L"设备ID", 62}, {L"状态", 62}};
    for (int i = 0; i < 5; ++i) {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = 64;
        ASSERT_TRUE(::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(toUtf8(title), toUtf8(columns[static_cast<std::size_t>(i)].first));
        EXPECT_EQ(column.cx, columns[static_cast<std::size_t>(i)].second);
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
    const LRESULT extended = ::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    const LRESULT wanted = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP;
    EXPECT_EQ(extended & wanted, wanted);
}

// What the list shows as the tooltip of a row: the answer to the
// LVN_GETINFOTIP it sends its parent when the cursor rests on the row.
std::wstring infoTip(HWND window, HWND list, int row) {
    wchar_t text[256] = L"left over";
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = 1009;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = text;
    tip.cchTextMax = 256;
    tip.iItem = row;
    ::SendMessageW(window, WM_NOTIFY, 1009, reinterpret_cast<LPARAM>(&tip));
    return text;
}

TEST_F(Win32WindowTest, StatusTooltipOfARowIsItsNote) {
    view_.addDeviceRow({L"A", L"串口", L"COM7 (115200)", L"1", L"加载失败"});
    view_.addDeviceRow({L"B", L"UDP", L"端口: 5001", L"2", L"已加载"});
    view_.setDeviceRowNote(0, L"无法打开串口 COM7");
    EXPECT_EQ(toUtf8(infoTip(window_, control(1009), 0)), toUtf8(L"无法打开串口 COM7"));
    EXPECT_EQ(infoTip(window_, control(1009), 1), L"");  // no note, no tip
    EXPECT_EQ(infoTip(window_, control(1009), 7), L"");
    view_.clearDeviceRows();  // notes go with their rows
    view_.addDeviceRow({L"A", L"串口", L"COM7 (115200)", L"1", L"已加载"});
    EXPECT_EQ(infoTip(window_, control(1009), 0), L"");
}

TEST_F(Win32WindowTest, AddButtonClickAddsUdpDeviceRowAndShowsItsBox) {
    chooseConnection(1);
    ::SetWindowTextW(control(1002), L"手柄");
    const std::wstring port = std::to_wstring(shelltest::freeUdpPort());
    ::SetWindowTextW(control(1005), port.c_str());
    ::SetWindowTextW(control(1006), L"3");
    gBoxSeen = {};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &answerOpenBox);
    // A real click: the button sends BN_CLICKED to the window's procedure.
    ::SendMessageW(control(1007), BM_CLICK, 0, 0);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(toUtf8(gBoxSeen.caption), toUtf8(L"设备添加成功"));
    EXPECT_EQ(toUtf8(gBoxSeen.text), toUtf8(L"已成功添加设备 '手柄'"));
    HWND list = control(1009);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    const std::vector<std::wstring> cells = {L"手柄", L"UDP", L"端口: " + port, L"3", L"已加载"};
    for (int column = 0; column < 5; ++column) {
        wchar_t text[128] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 128;
        ::SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(toUtf8(text), toUtf8(cells[static_cast<std::size_t>(column)])) << column;
    }
    ASSERT_EQ(logic_.deviceEntries().size(), 1u);
}

TEST_F(Win32WindowTest, SelectingARowFillsTheFormAndCloseHidesTheWindow) {
    chooseConnection(1);
    ::SetWindowTextW(control(1002), L"Pad");
    ::SetWindowTextW(control(1005), std::to_wstring(shelltest::freeUdpPort()).c_str());
    ::SetWindowTextW(control(1006), L"4");
    gBoxSeen = {};
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &answerOpenBox);
    ::SendMessageW(control(1007), BM_CLICK, 0, 0);
    ::KillTimer(nullptr, timer);
    ::SetWindowTextW(control(1002), L"changed");
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    // The list tells its parent through WM_NOTIFY / LVN_ITEMCHANGED.
    ::SendMessageW(control(1009), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(logic_.selectedIndex(), 0);
    EXPECT_EQ(textOf(control(1002)), L"Pad");
    EXPECT_EQ(textOf(control(1006)), L"4");
    // The shaping fields are the monitor's (MonitorApplyStores...): the form
    // has none, and a device added from it has none of their keys.
    EXPECT_EQ(control(1026), nullptr);
    EXPECT_EQ(getPrivateProfileString(L"Device0", L"CenterY", L"-", 16, settingsPath()), L"-");

    view_.showWindow();
    EXPECT_TRUE(::IsWindowVisible(window_));
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(window_));
    EXPECT_NE(view_.handle(), nullptr);  // hidden, not destroyed
}

TEST_F(Win32WindowTest, MinimisedWindowKeepsItsRestoredPlaceForTheSettings) {
    view_.placeWindow(40, 50, 480, 660);
    view_.showWindow();
    ::ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(window_));
    const std::optional<ScreenRect> rect = view_.windowRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->left, 40);
    EXPECT_EQ(rect->top, 50);
    EXPECT_EQ(rect->right - rect->left, 480);
    EXPECT_EQ(rect->bottom - rect->top, 660);
    logic_.onClose();  // saves: [Window] holds the restored place, not -32000
    const WindowGeometry saved = loadWindowGeometry();
    EXPECT_TRUE(saved.hasPosition);
    EXPECT_EQ(saved.x, 40);
    EXPECT_EQ(saved.y, 50);
}

// Keys as the message loop offers them: to handleDialogKey first, and
// dispatched when it does not take them.
void pressKey(Win32WindowView& view, UINT key, bool shift = false) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    MSG message{};
    message.hwnd = ::GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    message.lParam = 1;
    if (!view.handleDialogKey(message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
}

TEST_F(Win32WindowTest, TabWalksInputsAndButtonsInTableOrder) {
    view_.showWindow();
    ::SetForegroundWindow(window_);
    ::SetFocus(control(1001));
    ASSERT_EQ(::GetFocus(), control(1001));
    // Serial mode: the UDP port field is hidden and skipped; labels and group boxes are no stops.
    // After the list the monitor, diagnostic report and language buttons below it.
    const int order[] = {1002, 1003, 1019, 1004, 1006, 1017, 1018, 1007,
                         1015, 1008, 1016, 1009, 1023, 1036, 1024, 1001};
    for (int id : order) {
        pressKey(view_, VK_TAB);
        EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), id);
    }
    pressKey(view_, VK_TAB, true);  // Shift+Tab goes back
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1024);
    pressKey(view_, VK_TAB, true);
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1036);
    pressKey(view_, VK_TAB, true);
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1023);
    // UDP mode: the port field takes the serial fields' place.
    chooseConnection(1);
    ::SetFocus(control(1002));
    pressKey(view_, VK_TAB);
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1005);
    pressKey(view_, VK_TAB);
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1006);
}

TEST_F(Win32WindowTest, EnterInTheFormAddsNothingAndEscHides) {
    chooseConnection(1);
    ::SetWindowTextW(control(1002), L"手柄");
    ::SetWindowTextW(control(1005), std::to_wstring(shelltest::freeUdpPort()).c_str());
    ::SetWindowTextW(control(1006), L"3");
    view_.showWindow();
    ::SetForegroundWindow(window_);
    for (int id : {1002, 1005, 1006}) {
        ::SetFocus(control(id));
        pressKey(view_, VK_RETURN);
    }
    EXPECT_TRUE(logic_.deviceEntries().empty());
    EXPECT_TRUE(::IsWindowVisible(window_));
    pressKey(view_, VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(window_));
    EXPECT_NE(view_.handle(), nullptr);  // hidden, not destroyed
}

TEST(Win32DpiScaling, ControlRectanglesScaleWithTheMonitor) {
    struct Case {
        unsigned dpi;
        RECT deviceName;  // the name field, 115, 55, 325 x 24 at 96 DPI
        RECT list;        // the device list, 25, 323, 415 x 200 at 96 DPI
    };
    const Case cases[] = {
        {96, {115, 55, 440, 79}, {25, 323, 440, 523}},
        {120, {144, 69, 550, 99}, {31, 404, 550, 654}},
        {144, {173, 83, 660, 119}, {38, 485, 660, 785}},
        {192, {230, 110, 880, 158}, {50, 646, 880, 1046}},
    };
    const auto table = configWindowControls();
    const auto find = [&](int id) {
        return *std::find_if(table.begin(), table.end(), [id](const ControlDescription& c) { return c.id == id; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const RECT name = scaledControlRect(find(1002), c.dpi);
        const RECT list = scaledControlRect(find(1009), c.dpi);
        EXPECT_EQ((std::vector<LONG>{name.left, name.top, name.right, name.bottom}),
                  (std::vector<LONG>{c.deviceName.left, c.deviceName.top, c.deviceName.right, c.deviceName.bottom}));
        EXPECT_EQ((std::vector<LONG>{list.left, list.top, list.right, list.bottom}),
                  (std::vector<LONG>{c.list.left, c.list.top, c.list.right, c.list.bottom}));
        EXPECT_EQ(scaleForDpi(480, c.dpi), static_cast<int>(480 * c.dpi / 96));
        EXPECT_EQ(scaleForDpi(660, c.dpi), static_cast<int>((660 * c.dpi + 48) / 96));
        // Every control still lies inside the client area of the scaled
        // window (its frame at 96 DPI is 16 x 39, and grows with the DPI).
        for (const ControlDescription& control : table) {
            if (lower(control.className) == L"combobox") continue;  // the drop-down part may reach below
            const RECT r = scaledControlRect(control, c.dpi);
            EXPECT_LE(r.right, scaleForDpi(480 - 16, c.dpi)) << control.id;
            EXPECT_LE(r.bottom, scaleForDpi(590 - 39, c.dpi)) << control.id;
        }
        // Neighbours that touch at 96 DPI still touch: the X and Y check boxes.
        const RECT x = scaledControlRect(find(1017), c.dpi);
        const RECT y = scaledControlRect(find(1018), c.dpi);
        EXPECT_EQ(y.left - x.right, scaleForDpi(277, c.dpi) - scaleForDpi(267, c.dpi));
    }
}

// The system moving the window to a monitor of 120 DPI (125 %; the test
// display must hold the window at that size): controls, columns and font
// follow; the settings still see the size in 96-DPI units.
TEST_F(Win32WindowTest, DpiChangeRescalesTheWindow) {
    ASSERT_EQ(view_.dpi(), 96u);  // Wine's screen
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    RECT suggested{outer.left, outer.top, outer.left + 600, outer.top + 825};
    ::SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(view_.dpi(), 120u);
    const RECT name = clientRectOf(control(1002));
    EXPECT_EQ((std::vector<LONG>{name.left, name.top, name.right, name.bottom}), (std::vector<LONG>{144, 69, 550, 99}));
    EXPECT_EQ(::SendMessageW(control(1009), LVM_GETCOLUMNWIDTH, 0, 0), 129);  // 103 * 1.25
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control(1002), WM_GETFONT, 0, 0));
    LOGFONTW stock{};
    LOGFONTW scaled{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    ::GetObjectW(font, sizeof scaled, &scaled);
    EXPECT_EQ(scaled.lfHeight, ::MulDiv(stock.lfHeight, 120, 96));
    ::GetWindowRect(window_, &outer);
    EXPECT_EQ(outer.right - outer.left, 600);
    EXPECT_EQ(outer.bottom - outer.top, 825);
    const std::optional<ScreenRect> rect = view_.windowRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->right - rect->left, 480);
    EXPECT_EQ(rect->bottom - rect->top, 660);
    // Back at 96 DPI: the stock font again.
    suggested = RECT{outer.left, outer.top, outer.left + 480, outer.top + 660};
    ::SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(::SendMessageW(control(1002), WM_GETFONT, 0, 0)),
              ::GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(clientRectOf(control(1002)).right, 440);
}

TEST_F(Win32WindowTest, SavedPlaceOffEveryMonitorIsCentredOnThePrimary) {
    const RECT offScreen{-40000, -40000, -40000 + 480, -40000 + 590};
    EXPECT_EQ(::MonitorFromRect(&offScreen, MONITOR_DEFAULTTONULL), nullptr);
    const RECT placed = rectOnAMonitor(offScreen);
    EXPECT_EQ(placed.right - placed.left, 480);
    EXPECT_EQ(placed.bottom - placed.top, 590);
    EXPECT_NE(::MonitorFromRect(&placed, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const POINT origin{0, 0};
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(placed.left, info.rcWork.left + std::max<LONG>(0, (info.rcWork.right - info.rcWork.left - 480) / 2));
    EXPECT_EQ(placed.top, info.rcWork.top + std::max<LONG>(0, (info.rcWork.bottom - info.rcWork.top - 590) / 2));
    // A place on the monitor is kept.
    const RECT onScreen{40, 50, 520, 640};
    const RECT kept = rectOnAMonitor(onScreen);
    EXPECT_EQ((std::vector<LONG>{kept.left, kept.top, kept.right, kept.bottom}), (std::vector<LONG>{40, 50, 520, 640}));
    // Through the view, as the saved geometry arrives at start.
    view_.placeWindow(-40000, -40000, 480, 590);
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    EXPECT_EQ((std::vector<LONG>{outer.left, outer.top}), (std::vector<LONG>{placed.left, placed.top}));
}

TEST(Win32MessageBoxFlags, BoxesWithoutOwnerStayInFront) {
    EXPECT_EQ(messageBoxFlags(BoxIcon::Warning, BoxButtons::Ok, false),
              static_cast<UINT>(MB_ICONWARNING | MB_OK | MB_TOPMOST | MB_SETFOREGROUND));
    EXPECT_EQ(messageBoxFlags(BoxIcon::Error, BoxButtons::Ok, false),
              static_cast<UINT>(MB_ICONERROR | MB_OK | MB_TOPMOST | MB_SETFOREGROUND));
    EXPECT_EQ(messageBoxFlags(BoxIcon::Question, BoxButtons::YesNo, true),
              static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(messageBoxFlags(BoxIcon::Information, BoxButtons::Ok, true),
              static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
}

TEST_F(Win32WindowTest, TaskbarCreatedRunsItsHandler) {
    int calls = 0;
    view_.setTaskbarCreatedHandler([&calls] { ++calls; });
    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    ::SendMessageW(window_, taskbarCreated, 0, 0);
    EXPECT_EQ(calls, 1);
    ::SendMessageW(window_, taskbarCreated, 0, 0);
    EXPECT_EQ(calls, 2);
}

}  // namespace

namespace {

// The language button through the real message path: every caption in
// English and wide enough for its words in the window's font, the rows in
// English; and back.
TEST_F(Win32WindowTest, LanguageButtonRelabelsAndRelaysTheWindow) {
    ::SendMessageW(control(IDC_SWITCH_LANGUAGE), BM_CLICK, 0, 0);
    EXPECT_EQ(uiLanguage(), UiLanguage::English);
    EXPECT_EQ(toUtf8(textOf(control(IDC_CONNECTION_TYPE_LABEL))), "Connection:");
    EXPECT_EQ(toUtf8(textOf(control(IDC_ADD_DEVICE))), "Add device");
    EXPECT_EQ(toUtf8(textOf(control(IDC_SWITCH_LANGUAGE))), toUtf8(L"中文"));
    HDC dc = ::GetDC(window_);
    const HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    for (int id : {IDC_CONNECTION_TYPE_LABEL, IDC_DEVICE_NAME_LABEL, IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL,
                   IDC_DEVICE_ID_LABEL, IDC_REFRESH_PORTS, IDC_ADD_DEVICE, IDC_APPLY_MODIFICATION, IDC_DELETE_DEVICE,
                   IDC_RELOAD_DEVICES, IDC_OPEN_MONITOR, IDC_SWITCH_LANGUAGE, IDC_OPEN_DIAGNOSTICS}) {
        const std::wstring text = textOf(control(id));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        const RECT r = clientRectOf(control(id));
        EXPECT_GE(r.right - r.left, size.cx) << id << " " << toUtf8(text);
        EXPECT_LE(r.right, 440) << id;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    ::SendMessageW(control(IDC_SWITCH_LANGUAGE), BM_CLICK, 0, 0);
    EXPECT_EQ(uiLanguage(), UiLanguage::Chinese);
    EXPECT_EQ(toUtf8(textOf(control(IDC_CONNECTION_TYPE_LABEL))), toUtf8(L"连接类型:"));
    const RECT label = clientRectOf(control(IDC_CONNECTION_TYPE_LABEL));
    EXPECT_EQ(label.right - label.left, 80);
}

// The monitor of a running UDP device opens from the button, reads the
// device on its timer and closes on WM_CLOSE without touching the device.
TEST_F(Win32WindowTest, MonitorOpensOnTheSelectedDeviceAndClosesWithoutSideEffects) {
    ASSERT_NE(openMonitorOfAUdpDevice(), nullptr);
    HWND monitor = view_.monitor().handle();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(::IsWindowVisible(monitor));
    EXPECT_EQ(::GetWindow(monitor, GW_OWNER), window_);
    wchar_t className[64] = {};
    ::GetClassNameW(monitor, className, 64);
    EXPECT_EQ(toUtf8(className), "TessalyMonitorWindow");
    EXPECT_EQ(toUtf8(view_.monitor().frame().title), toUtf8(L"实时监视 - Pad"));
    EXPECT_TRUE(view_.monitor().frame().running);
    // The timer's tick goes through the window procedure.
    ::SendMessageW(window_, WM_TIMER, MONITOR_TIMER_ID, 0);
    EXPECT_TRUE(logic_.liveMonitor().isOpen());

    ::SendMessageW(monitor, WM_CLOSE, 0, 0);
    EXPECT_EQ(view_.monitor().handle(), nullptr);
    EXPECT_FALSE(::IsWindow(monitor));
    EXPECT_FALSE(logic_.liveMonitor().isOpen());
    EXPECT_EQ(runtimeList().size(), 1u);
    EXPECT_EQ(runtimeList()[0]->inputSnapshot().recentLength, 0u);
}

// The monitor's shaping panel beside the cross: child controls of the
// monitor window at the shared places, with their captions and styles (the
// centre trims take a minus sign, so they cannot be ES_NUMBER), in Tab order.
TEST_F(Win32WindowTest, MonitorHoldsTheShapingFieldsBesideTheCross) {
    HWND monitor = openMonitorOfAUdpDevice();
    ASSERT_NE(monitor, nullptr);
    constexpr DWORD kNumber = kStop | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL;
    constexpr DWORD kSigned = kStop | WS_BORDER | ES_AUTOHSCROLL;
    const std::vector<ExpectedControl> expected = {
        {L"Static", L"死区X(%):", SS_RIGHT, 1031, box(424, 107, 150, 22)},
        {L"Edit", L"0", kNumber, 1026, box(580, 104, 64, 24)},
        {L"Static", L"死区Y(%):", SS_RIGHT, 1032, box(424, 135, 150, 22)},
        {L"Edit", L"0", kNumber, 1027, box(580, 132, 64, 24)},
        {L"Static", L"中心X:", SS_RIGHT, 1033, box(424, 163, 150, 22)},
        {L"Edit", L"0", kSigned, 1028, box(580, 160, 64, 24)},
        {L"Static", L"中心Y:", SS_RIGHT, 1034, box(424, 191, 150, 22)},
        {L"Edit", L"0", kSigned, 1029, box(580, 188, 64, 24)},
        {L"Static", L"输入超时(ms):", SS_RIGHT, 1035, box(424, 219, 150, 22)},
        {L"Edit", L"0", kNumber, 1030, box(580, 216, 64, 24)},
        {L"Button", L"应用", kStop, 1040, box(448, 248, 94, 26)},
        {L"Button", L"取消", WS_TABSTOP, 1041, box(550, 248, 94, 26)},
    };
    const std::vector<HWND> children = childrenInOrder(monitor);
    ASSERT_EQ(children.size(), expected.size());
    const RECT cross = Win32MonitorWindow::crossRect();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& e = expected[i];
        SCOPED_TRACE(e.id);
        HWND c = children[i];
        EXPECT_EQ(::GetDlgCtrlID(c), e.id);
        EXPECT_EQ(lower(classOf(c)), lower(e.className));
        EXPECT_EQ(toUtf8(textOf(c)), toUtf8(e.text));
        // An edit box turns WS_BORDER into its own edge once made.
        const LONG style = static_cast<LONG>(e.style & ~static_cast<DWORD>(WS_BORDER));
        EXPECT_EQ(::GetWindowLongW(c, GWL_STYLE) & style, style);
        const RECT r = clientRectOf(c);
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{e.rect.left, e.rect.top, e.rect.right, e.rect.bottom}));
        EXPECT_GT(r.left, cross.right);
        RECT client{};
        ::GetClientRect(monitor, &client);
        EXPECT_LE(r.right, client.right);
    }
    // Typed characters: the centre trims keep digits and a leading minus
    // sign, the other number fields digits only.
    const std::pair<int, std::wstring> kept[] = {{1026, L"123"}, {1028, L"-123"}, {1029, L"-123"}, {1030, L"123"}};
    for (const auto& [id, text] : kept) {
        HWND field = ::GetDlgItem(monitor, id);
        ::SetWindowTextW(field, L"");
        for (wchar_t c : std::wstring(L"-1a2-b3 ")) ::SendMessageW(field, WM_CHAR, c, 1);
        EXPECT_EQ(toUtf8(textOf(field)), toUtf8(text)) << id;
    }
    // Tab walks the fields row by row, then the buttons.
    ::SetForegroundWindow(monitor);
    ::SetFocus(::GetDlgItem(monitor, 1026));
    for (int id : {1027, 1028, 1029, 1030, 1040, 1041, 1026}) {
        pressKey(view_, VK_TAB);
        EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), id);
    }
}

// Apply stores, saves and restarts the device with the clamped values; Cancel
// shows the stored ones again.
TEST_F(Win32WindowTest, MonitorApplyStoresTheShapingAndCancelPutsItBack) {
    HWND monitor = openMonitorOfAUdpDevice();
    ASSERT_NE(monitor, nullptr);
    const std::shared_ptr<HIDSimulator> before = runtimeList()[0];
    ::SetWindowTextW(::GetDlgItem(monitor, IDC_DEAD_ZONE_X), L"80");
    ::SetWindowTextW(::GetDlgItem(monitor, IDC_CENTER_Y), L"-12");
    gBoxSeen = {};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &answerOpenBox);
    ::SendMessageW(::GetDlgItem(monitor, IDC_MONITOR_APPLY), BM_CLICK, 0, 0);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(toUtf8(gBoxSeen.text), toUtf8(L"设备参数已更新"));
    ASSERT_EQ(logic_.deviceEntries().size(), 1u);
    EXPECT_EQ(logic_.deviceEntries()[0].settings.DeadZoneX, 50);
    EXPECT_EQ(logic_.deviceEntries()[0].settings.CenterY, -12);
    EXPECT_EQ(textOf(::GetDlgItem(monitor, IDC_DEAD_ZONE_X)), L"50");
    ASSERT_EQ(runtimeList().size(), 1u);
    EXPECT_NE(runtimeList()[0], before);
    const std::wstring path = settingsPath();
    EXPECT_EQ(getPrivateProfileString(L"Device0", L"DeadZoneX", L"-", 16, path), L"50");
    EXPECT_EQ(getPrivateProfileString(L"Device0", L"CenterY", L"-", 16, path), L"-12");
    EXPECT_EQ(getPrivateProfileString(L"Device0", L"CenterX", L"-", 16, path), L"-");

    ::SetWindowTextW(::GetDlgItem(monitor, IDC_DEAD_ZONE_X), L"7");
    ::SendMessageW(::GetDlgItem(monitor, IDC_MONITOR_CANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(textOf(::GetDlgItem(monitor, IDC_DEAD_ZONE_X)), L"50");
    EXPECT_EQ(logic_.deviceEntries()[0].settings.DeadZoneX, 50);

    // In English the captions fit their places.
    ::SendMessageW(control(IDC_SWITCH_LANGUAGE), BM_CLICK, 0, 0);
    EXPECT_EQ(toUtf8(textOf(::GetDlgItem(monitor, IDC_MONITOR_APPLY))), "Apply");
    HDC dc = ::GetDC(monitor);
    const HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    for (int id : {1031, 1032, 1033, 1034, 1035, 1040, 1041}) {
        const std::wstring text = textOf(::GetDlgItem(monitor, id));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        const RECT r = clientRectOf(::GetDlgItem(monitor, id));
        EXPECT_GE(r.right - r.left, size.cx) << id << " " << toUtf8(text);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(monitor, dc);
}

std::wstring fullTextOf(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring clipboardText() {
    if (!::OpenClipboard(nullptr)) return L"(clipboard not opened)";
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

// The diagnostic report from its button and from the tray item: a window of
// its own with the report read-only, the Windows figures in it, and a copy
// button that puts the very text on the clipboard.
TEST_F(Win32WindowTest, DiagnosticsButtonShowsTheReportAndCopyPutsItOnTheClipboard) {
    view_.noteTrayAttempts(2);
    ::SendMessageW(window_, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ::SendMessageW(control(IDC_OPEN_DIAGNOSTICS), BM_CLICK, 0, 0);
    HWND report = view_.diagnostics().handle();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(::IsWindowVisible(report));
    EXPECT_EQ(classOf(report), L"TessalyDiagnosticsWindow");
    EXPECT_EQ(::GetWindow(report, GW_OWNER), window_);
    EXPECT_EQ(toUtf8(textOf(report)), toUtf8(L"诊断信息"));
    HWND text = ::GetDlgItem(report, IDC_DIAGNOSTICS_TEXT);
    HWND copy = ::GetDlgItem(report, IDC_DIAGNOSTICS_COPY);
    EXPECT_NE(::GetWindowLongW(text, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(toUtf8(textOf(copy)), toUtf8(L"复制"));
    const std::string shown = toUtf8(fullTextOf(text));
    for (const char* part :
         {"Tessaly diagnostic report\r\n", "- No device is configured.\r\n",
          "Report made: from the running program\r\n", "== Windows ==\r\n", "Tray icon attempts: 2\r\n",
          "Explorer restarts seen: 1\r\n", "DPI awareness: ", "Monitors:\r\n  "})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;

    ::SendMessageW(copy, BM_CLICK, 0, 0);
    EXPECT_EQ(toUtf8(clipboardText()), shown);

    // Closed, it hides; the tray item shows it again.
    ::SendMessageW(report, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(report));
    ::SendMessageW(window_, WM_COMMAND, IDM_TRAY_DIAGNOSTICS, 0);
    EXPECT_TRUE(::IsWindowVisible(view_.diagnostics().handle()));
}

}  // namespace
