// The device form and the device list of the configuration window: the fixed
// items, serial/UDP switching, form to settings and back, list rows.
// Toolkit-free: the controls are reached only through WindowView by id.
#include "shell/config_window.h"

#include <climits>
#include <cwctype>

namespace {

constexpr const wchar_t* kBaudRates[] = {L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"};
constexpr int kDefaultBaudIndex = 5;
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kNumberTextLimit = 31;

// Signed decimal: optional leading blanks and sign, then the leading digits;
// 0 without digits; values beyond int are held at its limits.
int toInt(const std::wstring& text) {
    const std::wstring t = text.substr(0, kNumberTextLimit);
    std::size_t i = 0;
    while (i < t.size() && std::iswspace(static_cast<wint_t>(t[i]))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
    long long value = 0;
    for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) {
        value = value * 10 + (t[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

const int kSerialControls[] = {IDC_SERIAL_GROUP, IDC_SERIAL_PORT, IDC_BAUD_RATE,
                               IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL, IDC_REFRESH_PORTS};
const int kUdpControls[] = {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL};

}  // namespace

void ConfigWindow::createControls() {
    if (view_ == nullptr) return;
    view_->clearComboItems(IDC_CONNECTION_TYPE);
    view_->addComboItem(IDC_CONNECTION_TYPE, L"串口");
    view_->addComboItem(IDC_CONNECTION_TYPE, L"UDP");
    view_->setComboSelection(IDC_CONNECTION_TYPE, 0);
    view_->clearComboItems(IDC_BAUD_RATE);
    for (const wchar_t* rate : kBaudRates) view_->addComboItem(IDC_BAUD_RATE, rate);
    view_->setComboSelection(IDC_BAUD_RATE, kDefaultBaudIndex);
    view_->setControlText(IDC_DEVICE_NAME, L"Corvel");
    view_->setControlText(IDC_UDP_PORT, L"5000");
    view_->setControlText(IDC_DEVICE_ID, L"1");
    for (int id : kUdpControls) view_->setControlVisible(id, false);
}

void ConfigWindow::switchConnectionControls() {
    if (view_ == nullptr) return;
    const bool serial = view_->comboSelection(IDC_CONNECTION_TYPE) == 0;
    for (int id : kSerialControls) view_->setControlVisible(id, serial);
    for (int id : kUdpControls) view_->setControlVisible(id, !serial);
}

DeviceSettings ConfigWindow::formDefaults() {
    DeviceSettings s;
    s.Name.clear();
    s.ConnectionType = 0;
    s.SerialPort.clear();
    s.BaudRate = 115200;
    s.UdpPort = 5000;
    s.JoystickId = 1;
    s.InvertXAxis = false;
    s.InvertYAxis = false;
    return s;
}

std::wstring ConfigWindow::udpPortRangeError(const DeviceSettings& settings) {
    if (settings.ConnectionType != 1 || (settings.UdpPort >= 1 && settings.UdpPort <= 65535)) return {};
    return L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 无效。\n\n端口必须在 1 到 65535 之间。";
}

DeviceSettings ConfigWindow::readForm() const {
    DeviceSettings s = formDefaults();
    if (view_ == nullptr) return s;
    s.Name = view_->controlText(IDC_DEVICE_NAME).substr(0, kNameLimit);
    s.ConnectionType = view_->comboSelection(IDC_CONNECTION_TYPE) != 0 ? 1 : 0;
    if (s.ConnectionType == 1) {
        s.UdpPort = toInt(view_->controlText(IDC_UDP_PORT));
    } else {
        // Items past the port list hold the selected device's own port when
        // the system does not list it (a by-id path, a symbolic link).
        const int port = view_->comboSelection(IDC_SERIAL_PORT);
        if (port >= 0 && static_cast<std::size_t>(port) < portList_.size())
            s.SerialPort = portList_[static_cast<std::size_t>(port)];
        else if (port >= 0)
            s.SerialPort = view_->comboItemText(IDC_SERIAL_PORT, port);
        const int baud = view_->comboSelection(IDC_BAUD_RATE);
        s.BaudRate = baud >= 0 ? toInt(view_->comboItemText(IDC_BAUD_RATE, baud)) : 0;
    }
    s.JoystickId = static_cast<unsigned>(toInt(view_->controlText(IDC_DEVICE_ID)));
    s.InvertXAxis = view_->isChecked(IDC_INVERT_X);
    s.InvertYAxis = view_->isChecked(IDC_INVERT_Y);
    return s;
}

void ConfigWindow::fillForm(const DeviceSettings& settings) {
    if (view_ == nullptr) return;
    view_->setControlText(IDC_DEVICE_NAME, settings.Name);
    view_->setComboSelection(IDC_CONNECTION_TYPE, settings.ConnectionType == 0 ? 0 : 1);
    switchConnectionControls();
    if (settings.ConnectionType != 0) {
        view_->setControlText(IDC_UDP_PORT, std::to_wstring(settings.UdpPort));
    } else {
        showPortInBox(settings.SerialPort);
        const std::wstring rate = std::to_wstring(settings.BaudRate);
        const int count = view_->comboItemCount(IDC_BAUD_RATE);
        for (int i = 0; i < count; ++i) {
            if (view_->comboItemText(IDC_BAUD_RATE, i) == rate) {
                view_->setComboSelection(IDC_BAUD_RATE, i);
                break;
            }
        }
    }
    view_->setControlText(IDC_DEVICE_ID, std::to_wstring(settings.JoystickId));
    view_->setChecked(IDC_INVERT_X, settings.InvertXAxis);
    view_->setChecked(IDC_INVERT_Y, settings.InvertYAxis);
}

void ConfigWindow::showPortInBox(const std::wstring& port) {
    if (view_ == nullptr) return;
    // Drop an earlier device's own port, then select this one's, adding it
    // when the system does not list it, so that applying keeps the port.
    for (int i = view_->comboItemCount(IDC_SERIAL_PORT) - 1; i >= static_cast<int>(portList_.size()); --i)
        view_->removeComboItem(IDC_SERIAL_PORT, i);
    for (std::size_t i = 0; i < portList_.size(); ++i) {
        if (portList_[i] == port) {
            view_->setComboSelection(IDC_SERIAL_PORT, static_cast<int>(i));
            return;
        }
    }
    if (port.empty()) return;
    view_->addComboItem(IDC_SERIAL_PORT, port);
    view_->setComboSelection(IDC_SERIAL_PORT, static_cast<int>(portList_.size()));
}

WindowView::DeviceRow ConfigWindow::rowOf(const DeviceEntry& entry) {
    const DeviceSettings& s = entry.settings;
    WindowView::DeviceRow row;
    row[0] = s.Name;
    if (s.ConnectionType == 0) {
        row[1] = L"串口";
        row[2] = s.SerialPort + L" / " + std::to_wstring(s.BaudRate);
    } else if (s.ConnectionType == 1) {
        row[1] = L"UDP";
        row[2] = L"端口: " + std::to_wstring(s.UdpPort);
    }
    row[3] = std::to_wstring(s.JoystickId);
    row[4] = entry.loadStatus == LOAD_STATUS_LOADED   ? L"已加载"
             : entry.loadStatus == LOAD_STATUS_FAILED ? L"加载失败"
                                                      : L"未知";
    return row;
}

void ConfigWindow::refreshDeviceList() {
    if (view_ == nullptr) return;
    view_->clearDeviceRows();
    if (view_->deviceListColumnCount() < 5)
        view_->setDeviceListColumns({{L"设备名称", 120}, {L"连接类型", 80}, {L"连接详情", 120}, {L"设备ID", 60},
                                     {L"状态", 80}});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        view_->addDeviceRow(rowOf(entries_[i]));
        if (!entries_[i].statusNote.empty()) view_->setDeviceRowNote(static_cast<int>(i), entries_[i].statusNote);
    }
}
