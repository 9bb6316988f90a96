// The device list's rows.
#include "shell/device_list.h"

#include "settings/device_settings.h"

WindowView::DeviceRow deviceRowOf(const DeviceEntry& entry) {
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
    row[4] = entry.loadStatus == LoadStatus::Loaded   ? L"已加载"
             : entry.loadStatus == LoadStatus::Failed ? L"加载失败"
                                                      : L"未知";
    return row;
}

void showDeviceList(WindowView* view, const std::vector<DeviceEntry>& entries) {
    if (view == nullptr) return;
    view->clearDeviceRows();
    if (view->deviceListColumnCount() < 5)
        view->setDeviceListColumns({{L"设备名称", 120}, {L"连接类型", 80}, {L"连接详情", 120}, {L"设备ID", 60},
                                    {L"状态", 80}});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        view->addDeviceRow(deviceRowOf(entries[i]));
        const std::wstring note = entries[i].statusNote();
        if (!note.empty()) view->setDeviceRowNote(static_cast<int>(i), note);
    }
}
