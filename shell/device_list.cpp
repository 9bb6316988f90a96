// The device list's rows.
#include "shell/device_list.h"
#include "shell/ui_text.h"

#include "settings/device_settings.h"

namespace tessaly::shell {

// Cells are name, type, details, ID and status, the order of the fallback columns; serial details
// read like "COM3 / 115200", and a type that is neither serial nor UDP leaves cells 1 and 2 empty.
WindowView::DeviceRow deviceRowOf(const DeviceEntry& entry) {
    const settings::DeviceSettings& s = entry.settings;
    WindowView::DeviceRow row;
    row[0] = s.Name;
    if (s.ConnectionType == settings::CONNECTION_SERIAL) {
        row[1] = uiText(Text::ConnectionSerial);
        row[2] = s.SerialPort + L" / " + std::to_wstring(s.BaudRate);
    } else if (s.ConnectionType == settings::CONNECTION_UDP) {
        row[1] = uiText(Text::ConnectionUdp);
        row[2] = uiFormat(Text::RowUdpPort, {std::to_wstring(s.UdpPort)});
    }
    row[3] = std::to_wstring(s.JoystickId);
    // Any status other than Loaded or Failed, such as Pending, shows as unknown.
    row[4] = entry.loadStatus == LoadStatus::Loaded   ? uiText(Text::RowLoaded)
             : entry.loadStatus == LoadStatus::Failed ? uiText(Text::RowFailed)
                                                      : uiText(Text::RowUnknown);
    return row;
}

void showDeviceList(WindowView* view, const std::vector<DeviceEntry>& entries) {
    if (view == nullptr) return;
    view->clearDeviceRows();
    // Columns are set only when the view has fewer than five, so columns the view already has keep
    // their captions and widths.
    if (view->deviceListColumnCount() < 5)
        view->setDeviceListColumns({{uiText(Text::ColumnFallbackName), 120},
                                    {uiText(Text::ColumnFallbackType), 80},
                                    {uiText(Text::ColumnFallbackDetails), 120},
                                    {uiText(Text::ColumnDeviceId), 60},
                                    {uiText(Text::ColumnStatus), 80}});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        view->addDeviceRow(deviceRowOf(entries[i]));
        const std::wstring note = entries[i].statusNote();
        // Row i is entries[i], as rows were just cleared and added in order; an empty note leaves
        // the row without one.
        if (!note.empty()) view->setDeviceRowNote(static_cast<int>(i), note);
    }
}

}  // namespace tessaly::shell
