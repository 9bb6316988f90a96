// The device form of the configuration window: the fixed items, serial/UDP
// switching, form to settings and back.
// Toolkit-free: the controls are reached only through WindowView by id.
#include "shell/device_form.h"
#include "shell/ui_text.h"

#include <algorithm>
#include <climits>
#include <cwctype>

namespace tessaly::shell {

namespace {

// The baud combo's items in this order: createControls adds them as text, and readForm parses the
// chosen item back with formNumber, so each entry must be plain decimal digits.
constexpr const wchar_t* kBaudRates[] = {L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"};
// Index of 115200 in kBaudRates, the same rate formDefaults puts in BaudRate.
constexpr int kDefaultBaudIndex = 5;
// readForm keeps at most this many characters of the device name.
constexpr std::size_t kNameLimit = 255;
// formNumber reads no further than this, so digits beyond the 31st character are ignored.
constexpr std::size_t kNumberTextLimit = 31;

}  // namespace

// Worked example: "  -42abc" skips the two blanks, takes the minus, reads 4 and then 42, stops at
// 'a' and returns -42; "abc" has no digits and gives 0.
int formNumber(const std::wstring& text) {
    const std::wstring t = text.substr(0, kNumberTextLimit);
    std::size_t i = 0;
    while (i < t.size() && std::iswspace(static_cast<wint_t>(t[i]))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
    long long value = 0;
    for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) {
        value = value * 10 + (t[i] - L'0');
        // Holding the sum at INT_MAX + 1 keeps a long digit run from overflowing long long, and
        // that one extra lets "-2147483648" come out as INT_MIN after the negation below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // A positive text held at INT_MAX + 1 in the loop is brought down here, e.g. "3000000000"
    // gives 2147483647.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

namespace {

// switchConnectionControls shows these and hides kUdpControls together, so a control that is in
// neither list stays visible for both connection types.
const int kSerialControls[] = {IDC_SERIAL_GROUP,      IDC_SERIAL_PORT,     IDC_BAUD_RATE,
                               IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL, IDC_REFRESH_PORTS};
// Hidden by createControls at first, because the connection box starts on the serial item.
const int kUdpControls[] = {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL};

}  // namespace

// Trace: with text "-5" and the caret at [0,0), typing '3' is refused because the '-' at index 0
// would follow it; with [0,1) selected, the sign is replaced, signAfter is false and '3' is taken.
bool signedNumberTakes(const std::wstring& text, std::size_t selectionStart, std::size_t selectionEnd, wchar_t c) {
    if (c < L' ' || c == 0x7F) return true;  // 0x7F: Ctrl+Backspace
    // The end is raised to the start when reversed and cut to the text's length, so
    // text[selectionEnd] is only read inside the string.
    selectionEnd = std::min(std::max(selectionStart, selectionEnd), text.size());
    // signAfter: a minus sign stays directly after the range being replaced.
    const bool signAfter = selectionEnd < text.size() && text[selectionEnd] == L'-';
    // Typing '-' over a selected leading "-" is taken, because that sign is the one being
    // replaced.
    if (c == L'-') return selectionStart == 0 && !signAfter;
    if (c >= L'0' && c <= L'9') return !(selectionStart == 0 && signAfter);
    return false;
}

// The combos are cleared first, so a second call does not add the items twice; the connection box
// starts on index 0, serial, which is why only the UDP controls are hidden.
void DeviceForm::createControls() {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    view->clearComboItems(IDC_CONNECTION_TYPE);
    view->addComboItem(IDC_CONNECTION_TYPE, uiText(Text::ConnectionSerial));
    view->addComboItem(IDC_CONNECTION_TYPE, uiText(Text::ConnectionUdp));
    view->setComboSelection(IDC_CONNECTION_TYPE, 0);
    view->clearComboItems(IDC_BAUD_RATE);
    for (const wchar_t* rate : kBaudRates) view->addComboItem(IDC_BAUD_RATE, rate);
    view->setComboSelection(IDC_BAUD_RATE, kDefaultBaudIndex);
    view->setControlText(IDC_DEVICE_NAME, L"Corvel");
    view->setControlText(IDC_UDP_PORT, L"5000");
    view->setControlText(IDC_DEVICE_ID, L"1");
    for (int id : kUdpControls) view->setControlVisible(id, false);
}

void DeviceForm::switchConnectionControls() {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    // Index 0 is serial as createControls adds the items; any other selection, including -1 for
    // none, shows the UDP controls.
    const bool serial = view->comboSelection(IDC_CONNECTION_TYPE) == 0;
    for (int id : kSerialControls) view->setControlVisible(id, serial);
    for (int id : kUdpControls) view->setControlVisible(id, !serial);
}

// Every field is set here, so the fields the form never shows (dead zones, centres, time-out) come
// back from readForm as these zeros.
settings::DeviceSettings DeviceForm::formDefaults() {
    settings::DeviceSettings s;
    s.Name.clear();
    s.ConnectionType = settings::CONNECTION_SERIAL;
    s.SerialPort.clear();
    s.BaudRate = 115200;
    s.UdpPort = 5000;
    s.JoystickId = 1;
    s.InvertXAxis = false;
    s.InvertYAxis = false;
    s.DeadZoneX = 0;
    s.DeadZoneY = 0;
    s.CenterX = 0;
    s.CenterY = 0;
    s.InputTimeoutMs = 0;
    return s;
}

// Only the chosen connection type's fields are read; the other type's keep formDefaults' values,
// e.g. a UDP form gives an empty SerialPort and BaudRate 115200.
settings::DeviceSettings DeviceForm::readForm() const {
    settings::DeviceSettings s = formDefaults();
    const WindowView* const view = link_.view();
    if (view == nullptr) return s;
    s.Name = view->controlText(IDC_DEVICE_NAME).substr(0, kNameLimit);
    s.ConnectionType =
        view->comboSelection(IDC_CONNECTION_TYPE) != 0 ? settings::CONNECTION_UDP : settings::CONNECTION_SERIAL;
    if (s.ConnectionType == settings::CONNECTION_UDP) {
        s.UdpPort = formNumber(view->controlText(IDC_UDP_PORT));
    } else {
        s.SerialPort = portBox_.selected();
        // -1 means no baud item is chosen; BaudRate is then 0 rather than an item's text being
        // read.
        const int baud = view->comboSelection(IDC_BAUD_RATE);
        s.BaudRate = baud >= 0 ? formNumber(view->comboItemText(IDC_BAUD_RATE, baud)) : 0;
    }
    // formNumber's int is converted to unsigned: "7" gives 7, while a negative text wraps to a
    // very large value.
    s.JoystickId = static_cast<unsigned>(formNumber(view->controlText(IDC_DEVICE_ID)));
    s.InvertXAxis = view->isChecked(IDC_INVERT_X);
    s.InvertYAxis = view->isChecked(IDC_INVERT_Y);
    return s;
}

void DeviceForm::fillForm(const settings::DeviceSettings& settings) {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    view->setControlText(IDC_DEVICE_NAME, settings.Name);
    // Any connection type other than serial selects the UDP item.
    view->setComboSelection(IDC_CONNECTION_TYPE, settings.ConnectionType == settings::CONNECTION_SERIAL ? 0 : 1);
    // Shows the controls of the type just selected before their texts are filled in.
    switchConnectionControls();
    if (settings.ConnectionType != settings::CONNECTION_SERIAL) {
        view->setControlText(IDC_UDP_PORT, std::to_wstring(settings.UdpPort));
    } else {
        portBox_.show(settings.SerialPort);
        const std::wstring rate = std::to_wstring(settings.BaudRate);
        const int count = view->comboItemCount(IDC_BAUD_RATE);
        // The stored rate is matched against the items by text; a rate not in kBaudRates, such as
        // 14400, matches nothing and the earlier selection stays.
        for (int i = 0; i < count; ++i) {
            if (view->comboItemText(IDC_BAUD_RATE, i) == rate) {
                view->setComboSelection(IDC_BAUD_RATE, i);
                break;
            }
        }
    }
    view->setControlText(IDC_DEVICE_ID, std::to_wstring(settings.JoystickId));
    view->setChecked(IDC_INVERT_X, settings.InvertXAxis);
    view->setChecked(IDC_INVERT_Y, settings.InvertYAxis);
}

}  // namespace tessaly::shell
