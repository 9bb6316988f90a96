// The abstract configuration window: everything the shell logic asks of a
// toolkit (message boxes, the controls by id, the device list, title,
// visibility, the port-check timer and posting from other threads).
// Implemented by Qt Widgets on Linux (shell/qt/), by plain Win32 on Windows
// (shell/win32/), and by a scripted fake in the tests. Must never depend on any toolkit or on
// the device runtime.
//
// Threading: every function runs on the user-interface thread, except
// postMessage, which any thread may call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/diagnostic_report.h"
#include "shell/monitor_frame.h"

namespace tessaly::shell {

// Message and command values of the shell (Win32 numbering, kept so that the
// Win32 window procedure can pass them through unchanged).
inline constexpr unsigned WM_TRAYICON = 32769;   // WM_APP + 1; the device messages live in device/
inline constexpr unsigned IDM_TRAY_EXIT = 2001;  // "退出程序"
inline constexpr unsigned IDM_TRAY_OPEN = 2002;  // "打开设置"
inline constexpr unsigned PORT_CHECK_TIMER_ID = 1001;
inline constexpr unsigned PORT_CHECK_TIMER_MS = 5000;

// Control ids of the configuration window.
inline constexpr int IDC_CONNECTION_TYPE = 1001;     // combo: "串口", "UDP"
inline constexpr int IDC_DEVICE_NAME = 1002;         // edit
inline constexpr int IDC_SERIAL_PORT = 1003;         // combo: the port list
inline constexpr int IDC_BAUD_RATE = 1004;           // combo: six rates
inline constexpr int IDC_UDP_PORT = 1005;            // edit, digits only
inline constexpr int IDC_DEVICE_ID = 1006;           // edit, digits only
inline constexpr int IDC_ADD_DEVICE = 1007;          // button "添加设备"
inline constexpr int IDC_DELETE_DEVICE = 1008;       // button "删除设备"
inline constexpr int IDC_DEVICE_LIST = 1009;         // list, five columns
inline constexpr int IDC_SERIAL_GROUP = 1010;        // group box "串口设置"
inline constexpr int IDC_UDP_GROUP = 1011;           // group box "UDP设置"
inline constexpr int IDC_SERIAL_PORT_LABEL = 1012;   // "串口号:"
inline constexpr int IDC_BAUD_RATE_LABEL = 1013;     // "波特率:"
inline constexpr int IDC_UDP_PORT_LABEL = 1014;      // "端口:"
inline constexpr int IDC_APPLY_MODIFICATION = 1015;  // button "应用修改"
inline constexpr int IDC_RELOAD_DEVICES = 1016;      // button "重新加载"
inline constexpr int IDC_INVERT_X = 1017;            // check box "反转X轴"
inline constexpr int IDC_INVERT_Y = 1018;            // check box "反转Y轴"
inline constexpr int IDC_REFRESH_PORTS = 1019;       // button "刷新"
// Added to the window of the Parts: ids for its three plain labels (so that
// their text can change with the language), the monitor and language buttons.
inline constexpr int IDC_CONNECTION_TYPE_LABEL = 1020;  // "连接类型:"
inline constexpr int IDC_DEVICE_NAME_LABEL = 1021;      // "设备名称:"
inline constexpr int IDC_DEVICE_ID_LABEL = 1022;        // "设备ID:"
inline constexpr int IDC_OPEN_MONITOR = 1023;           // button "实时监视"
inline constexpr int IDC_SWITCH_LANGUAGE = 1024;        // button "English" / "中文"

// The live monitor window told the logic that the user closed it.
inline constexpr int IDC_MONITOR_CLOSED = 1025;
// The live monitor window's controls: the axis shaping and input time-out
// of the monitored device, their labels, and the buttons that store them or
// put the stored values back. The view reaches them by id as it reaches the
// configuration window's controls; its monitor window reports the buttons
// as commands.
inline constexpr int IDC_DEAD_ZONE_X = 1026;          // edit, digits only, percent 0 to 50
inline constexpr int IDC_DEAD_ZONE_Y = 1027;          // edit, digits only, percent 0 to 50
inline constexpr int IDC_CENTER_X = 1028;             // edit, digits and a leading '-', -100 to 100
inline constexpr int IDC_CENTER_Y = 1029;             // edit, digits and a leading '-', -100 to 100
inline constexpr int IDC_INPUT_TIMEOUT = 1030;        // edit, digits only, milliseconds, 0 off
inline constexpr int IDC_DEAD_ZONE_X_LABEL = 1031;    // "死区X(%):"
inline constexpr int IDC_DEAD_ZONE_Y_LABEL = 1032;    // "死区Y(%):"
inline constexpr int IDC_CENTER_X_LABEL = 1033;       // "中心X:"
inline constexpr int IDC_CENTER_Y_LABEL = 1034;       // "中心Y:"
inline constexpr int IDC_INPUT_TIMEOUT_LABEL = 1035;  // "输入超时(ms):"
inline constexpr int IDC_MONITOR_APPLY = 1040;        // button "应用"
inline constexpr int IDC_MONITOR_CANCEL = 1041;       // button "取消"
// Whether the id is one of the live monitor window's controls above.
inline constexpr bool isMonitorControl(int id) {
    return (id >= IDC_DEAD_ZONE_X && id <= IDC_INPUT_TIMEOUT_LABEL) || id == IDC_MONITOR_APPLY ||
           id == IDC_MONITOR_CANCEL;
}
// The diagnostic report's button, in the bottom strip beside the monitor button.
inline constexpr int IDC_OPEN_DIAGNOSTICS = 1036;  // button "诊断信息"
// The live monitor's refresh timer.
inline constexpr unsigned MONITOR_TIMER_ID = 1002;
inline constexpr unsigned MONITOR_TIMER_MS = 100;

// The tray menu's language item, after the two items above.
inline constexpr unsigned IDM_TRAY_LANGUAGE = 2003;  // "English" / "中文"
// The tray menu's diagnostic report item.
inline constexpr unsigned IDM_TRAY_DIAGNOSTICS = 2004;  // "诊断信息"

// Notification codes carried by a command (high word of a Win32 wParam).
inline constexpr int CMD_CLICKED = 0;    // BN_CLICKED, menu commands
inline constexpr int CMD_SELCHANGE = 1;  // CBN_SELCHANGE of the connection-type box

enum class BoxIcon { Information, Warning, Error, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxOwner { None, ConfigWindow };  // none: the box is not tied to the window
enum class BoxAnswer { Ok, Yes, No };        // a box closed without a choice answers No (YesNo) or Ok

// Outer rectangle of the window (frame included) in screen coordinates.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class WindowView {
public:
    virtual ~WindowView() = default;

    // Modal message box; runs a nested event loop, so timer ticks and posted
    // messages may be dispatched to the configuration window before it returns.
    virtual BoxAnswer messageBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                                 BoxButtons buttons, BoxOwner owner) = 0;

    // Text of an edit box, label, group box or button (of the live monitor's
    // window for its ids; nothing while it is closed).
    virtual void setControlText(int id, const std::wstring& text) = 0;
    virtual std::wstring controlText(int id) const = 0;

    // Combo boxes (drop-down lists). Selection -1 means none.
    virtual void clearComboItems(int id) = 0;
    virtual void addComboItem(int id, const std::wstring& text) = 0;
    virtual int comboItemCount(int id) const = 0;
    virtual std::wstring comboItemText(int id, int index) const = 0;  // empty when out of range
    virtual void removeComboItem(int id, int index) = 0;
    virtual int comboSelection(int id) const = 0;
    virtual void setComboSelection(int id, int index) = 0;  // -1 clears the selection

    // Check boxes.
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;

    virtual void setControlVisible(int id, bool visible) = 0;
    virtual bool isControlVisible(int id) const = 0;

    // The device list (control IDC_DEVICE_LIST): rows of five cells.
    // Changing rows or the selection from here must not call back into
    // ConfigWindow::onListSelectionChanged; the logic follows up itself.
    using DeviceRow = std::array<std::wstring, 5>;
    virtual void clearDeviceRows() = 0;
    virtual void addDeviceRow(const DeviceRow& cells) = 0;
    virtual int deviceRowCount() const = 0;
    virtual DeviceRow deviceRow(int row) const = 0;
    virtual int selectedDeviceRow() const = 0;  // -1 when no row is selected
    virtual void selectDeviceRow(int row) = 0;  // -1 clears the selection
    // Why a row's device failed (its note), shown as the tooltip of the row's
    // status cell; an empty note shows none. A view without tooltips ignores it.
    virtual void setDeviceRowNote(int row, const std::wstring& note) {
        (void)row;
        (void)note;
    }
    // Columns of the device list. A view whose columns are fixed keeps the
    // defaults: five columns, replacing them does nothing.
    struct ListColumn {
        std::wstring title;
        int width = 0;
    };
    virtual int deviceListColumnCount() const { return 5; }
    virtual void setDeviceListColumns(const std::vector<ListColumn>& columns) { (void)columns; }

    // The window itself.
    virtual void setTitle(const std::wstring& title) = 0;
    virtual std::wstring title() const = 0;
    virtual void showWindow() = 0;  // make visible (restored if minimised)
    virtual void hideWindow() = 0;
    virtual void raiseWindow() = 0;  // bring to the foreground
    virtual bool isWindowVisible() const = 0;
    virtual std::optional<ScreenRect> windowRect() const = 0;  // nullopt when no window exists
    // Size (and, when given, position) of the outer rectangle.
    virtual void placeWindow(std::optional<int> left, std::optional<int> top, int width, int height) = 0;
    // Destroy the window; the view then calls ConfigWindow::onDestroy.
    virtual void destroyWindow() = 0;
    // End the event loop with this exit code once the current handler returns.
    virtual void postQuit(int exitCode) = 0;

    // Port-check timer: starting a running timer restarts it. Each expiry
    // calls ConfigWindow::onTimer(id) on the user-interface thread.
    virtual void startTimer(unsigned id, unsigned milliseconds) = 0;
    virtual void stopTimer(unsigned id) = 0;

    // Laying the window out for the language's words: the width of a text in
    // the window's font (0 when the view cannot measure, which keeps the
    // fixed layout) and a control's place in client coordinates.
    virtual int textWidth(const std::wstring& text) const {
        (void)text;
        return 0;
    }
    virtual void placeControl(int id, int x, int y, int width, int height) {
        (void)id;
        (void)x;
        (void)y;
        (void)width;
        (void)height;
    }
    // The program's language changed (ui_text.h): texts the toolkit holds
    // itself (tray menu, message-box buttons) follow it.
    virtual void languageChanged() {}

    // The live monitor window (one, beside the configuration window; see
    // live_monitor.h). showMonitor makes it if needed, shows and raises it;
    // closeMonitor destroys it without reporting IDC_MONITOR_CLOSED, which
    // the view sends (as a command) when the user closes it. A view without
    // a monitor window ignores all of it.
    virtual void showMonitor() {}
    virtual void closeMonitor() {}
    virtual bool isMonitorShown() const { return false; }
    virtual void setMonitorFrame(const MonitorFrame& frame) { (void)frame; }

    // The diagnostic report window (read-only text and a copy button): made
    // if needed, filled with the report (UTF-8), shown and raised. The
    // toolkit also tells what only it knows for the report: the monitors
    // and, on Windows, its tray and DPI figures.
    virtual void showDiagnostics(const std::string& report) { (void)report; }
    virtual std::vector<std::string> monitorDescriptions() const { return {}; }
    virtual DiagnosticWindows windowsFigures() const { return {}; }

    // A balloon from the tray icon (Qt QSystemTrayIcon::showMessage, Win32
    // Shell_NotifyIconW with NIF_INFO), for news while the window is hidden.
    // A view without a tray icon shows nothing.
    virtual void showTrayNotification(const std::wstring& title, const std::wstring& text) {
        (void)title;
        (void)text;
    }

    // Any thread: queue (message, wParam) for ConfigWindow::onPostedMessage on
    // the user-interface thread, in posting order. Never blocks on the UI.
    virtual void postMessage(unsigned message, std::uintptr_t wParam) = 0;
};

}  // namespace tessaly::shell
