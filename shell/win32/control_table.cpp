// The configuration window's controls and list columns; see control_table.h.
#include "shell/win32/control_table.h"

#include <commctrl.h>

#include "shell/monitor_layout.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace {

// Tab stops on every input and button, in table order (the order Tab walks);
// a group starts at each, except that the four action buttons and the two
// check boxes each form one group, where the arrow keys move.
constexpr DWORD kStop = WS_TABSTOP | WS_GROUP;
constexpr DWORD kDropDown = kStop | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kEdit = kStop | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kNumberEdit = kStop | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL;
// ES_NUMBER would refuse the minus sign; the monitor filters what is typed.
constexpr DWORD kSignedNumberEdit = kStop | WS_BORDER | ES_AUTOHSCROLL;

// The serial group (1010, 1012, 1003, 1019, 1013, 1004) and the UDP group
// (1011, 1014, 1005) share one rectangle; the logic shows one at a time.
// Captions come from the shell's table and places from its layout for the
// current language (window_texts.h) right after creation; the rectangles
// here are the Chinese layout, in 96-DPI units (the view scales them to the
// monitor).
constexpr ControlDescription kControls[] = {
    {L"STATIC", L"", SS_RIGHT, IDC_CONNECTION_TYPE_LABEL, 25, 23, 80, 24},
    {L"ComboBox", L"", kDropDown, IDC_CONNECTION_TYPE, 115, 20, 325, 192},
    {L"STATIC", L"", SS_RIGHT, IDC_DEVICE_NAME_LABEL, 25, 58, 80, 24},
    {L"Edit", L"Corvel", kEdit, IDC_DEVICE_NAME, 115, 55, 325, 24},
    {L"BUTTON", L"", BS_GROUPBOX, IDC_SERIAL_GROUP, 25, 90, 415, 100},
    {L"STATIC", L"", SS_RIGHT, IDC_SERIAL_PORT_LABEL, 35, 123, 70, 24},
    {L"ComboBox", L"", kDropDown, IDC_SERIAL_PORT, 115, 120, 245, 192},
    {L"Button", L"", kStop, IDC_REFRESH_PORTS, 365, 120, 70, 24},
    {L"STATIC", L"", SS_RIGHT, IDC_BAUD_RATE_LABEL, 35, 158, 70, 24},
    {L"ComboBox", L"", kDropDown, IDC_BAUD_RATE, 115, 155, 325, 192},
    {L"BUTTON", L"", BS_GROUPBOX, IDC_UDP_GROUP, 25, 90, 415, 100},
    {L"STATIC", L"", SS_RIGHT, IDC_UDP_PORT_LABEL, 35, 123, 70, 24},
    {L"Edit", L"5000", kNumberEdit, IDC_UDP_PORT, 115, 120, 325, 24},
    {L"STATIC", L"", SS_RIGHT, IDC_DEVICE_ID_LABEL, 25, 203, 80, 24},
    {L"Edit", L"1", kNumberEdit, IDC_DEVICE_ID, 115, 200, 325, 24},
    {L"Button", L"", kStop | BS_AUTOCHECKBOX, IDC_INVERT_X, 115, 235, 152, 24},
    {L"Button", L"", WS_TABSTOP | BS_AUTOCHECKBOX, IDC_INVERT_Y, 277, 235, 162, 24},
    {L"Button", L"", kStop, IDC_ADD_DEVICE, 54, 280, 80, 28},
    {L"Button", L"", WS_TABSTOP, IDC_APPLY_MODIFICATION, 146, 280, 80, 28},
    {L"Button", L"", WS_TABSTOP, IDC_DELETE_DEVICE, 238, 280, 80, 28},
    {L"Button", L"", WS_TABSTOP, IDC_RELOAD_DEVICES, 330, 280, 80, 28},
    {L"SysListView32", L"", kStop | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, IDC_DEVICE_LIST, 25, 323, 415, 200},
    {L"Button", L"", kStop, IDC_OPEN_MONITOR, 25, 526, 80, 23},
    {L"Button", L"", WS_TABSTOP, IDC_OPEN_DIAGNOSTICS, 117, 526, 80, 23},
    {L"Button", L"", WS_TABSTOP, IDC_SWITCH_LANGUAGE, 360, 526, 80, 23},
};

constexpr int kSignedNumberFields[] = {IDC_CENTER_X, IDC_CENTER_Y};

// The live monitor's shaping panel, in Tab order: label and field a row,
// then the buttons; places from the shell's monitor layout.
ControlDescription monitorDescription(const ControlPlace& place) {
    const int id = place.id;
    ControlDescription d{L"STATIC", L"", SS_RIGHT, id, place.x, place.y, place.width, place.height};
    if (id == IDC_MONITOR_APPLY || id == IDC_MONITOR_CANCEL) {
        d.className = L"Button";
        d.extraStyle = id == IDC_MONITOR_APPLY ? kStop : WS_TABSTOP;
    } else if (id == IDC_CENTER_X || id == IDC_CENTER_Y) {
        d.className = L"Edit";
        d.text = L"0";
        d.extraStyle = kSignedNumberEdit;
    } else if (id >= IDC_DEAD_ZONE_X && id <= IDC_INPUT_TIMEOUT) {
        d.className = L"Edit";
        d.text = L"0";
        d.extraStyle = kNumberEdit;
    }
    return d;
}

constexpr ColumnDescription kColumns[] = {
    {Text::ColumnName, 103},    {Text::ColumnType, 62},   {Text::ColumnConnection, 124},
    {Text::ColumnDeviceId, 62}, {Text::ColumnStatus, 62},
};

}  // namespace

std::span<const ControlDescription> configWindowControls() { return kControls; }
std::span<const ColumnDescription> deviceListColumns() { return kColumns; }
std::span<const int> signedNumberFields() { return kSignedNumberFields; }

std::vector<ControlDescription> monitorControls() {
    std::vector<ControlDescription> controls;
    for (const ControlPlace& place : monitor_layout::kShapingPlaces) controls.push_back(monitorDescription(place));
    return controls;
}
DWORD deviceListExtendedStyle() { return LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP; }

int scaleForDpi(int value, unsigned dpi) { return ::MulDiv(value, static_cast<int>(dpi), kBaseDpi); }

RECT scaledControlRect(const ControlDescription& control, unsigned dpi) {
    const int left = scaleForDpi(control.x, dpi);
    const int top = scaleForDpi(control.y, dpi);
    // Right and bottom edges scaled on their own, so neighbours that touch
    // at 96 DPI still touch.
    return RECT{left, top, scaleForDpi(control.x + control.width, dpi), scaleForDpi(control.y + control.height, dpi)};
}

}  // namespace tessaly::shell
