// Captions and layout of the configuration window; see window_texts.h.
#include "shell/window_texts.h"

#include "shell/form_layout.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

// Sets the configuration window's control captions in the current UI language and places the
// controls by the form layout. A table pairs each control id with its text key. showWindowTexts
// writes each caption, then gives formLayout a measure backed by the target's textWidth and places
// every control it returns. ViewCaptions lets a WindowView act as the CaptionTarget. The
// device-list columns get translated titles with widths measured the same way.
struct Caption {
    int id;
    Text text;
};

// Only the controls listed here get a caption from showWindowTexts; each id is paired with the
// text key looked up through uiText.
constexpr Caption kCaptions[] = {
    {IDC_CONNECTION_TYPE_LABEL, Text::LabelConnectionType},
    {IDC_DEVICE_NAME_LABEL, Text::LabelDeviceName},
    {IDC_SERIAL_GROUP, Text::GroupSerial},
    {IDC_SERIAL_PORT_LABEL, Text::LabelSerialPort},
    {IDC_REFRESH_PORTS, Text::ButtonRefresh},
    {IDC_BAUD_RATE_LABEL, Text::LabelBaudRate},
    {IDC_UDP_GROUP, Text::GroupUdp},
    {IDC_UDP_PORT_LABEL, Text::LabelUdpPort},
    {IDC_DEVICE_ID_LABEL, Text::LabelDeviceId},
    {IDC_INVERT_X, Text::CheckInvertX},
    {IDC_INVERT_Y, Text::CheckInvertY},
    {IDC_ADD_DEVICE, Text::ButtonAdd},
    {IDC_APPLY_MODIFICATION, Text::ButtonApply},
    {IDC_DELETE_DEVICE, Text::ButtonDelete},
    {IDC_RELOAD_DEVICES, Text::ButtonReload},
    {IDC_OPEN_MONITOR, Text::ButtonMonitor},
    {IDC_SWITCH_LANGUAGE, Text::ButtonLanguage},
    {IDC_OPEN_DIAGNOSTICS, Text::ButtonDiagnostics},
};

// Forwards each CaptionTarget call unchanged to the wrapped view, which it holds by reference, so
// the view must outlive it.
class ViewCaptions final : public CaptionTarget {
public:
    explicit ViewCaptions(WindowView& view) : view_(view) {}
    void setControlText(int id, const std::wstring& text) override { view_.setControlText(id, text); }
    int textWidth(const std::wstring& text) const override { return view_.textWidth(text); }
    void placeControl(int id, int x, int y, int width, int height) override {
        view_.placeControl(id, x, y, width, height);
    }

private:
    WindowView& view_;
};

}  // namespace

void showWindowTexts(CaptionTarget& target) {
    for (const Caption& caption : kCaptions) target.setControlText(caption.id, uiText(caption.text));
    // The layout is computed from measured text, so control sizes follow the current language's
    // captions as the target measures them.
    const TextMeasure measure = [&target](const std::wstring& text) { return target.textWidth(text); };
    for (const ControlPlace& place : formLayout(measure))
        target.placeControl(place.id, place.x, place.y, place.width, place.height);
}

void showWindowTexts(WindowView& view) {
    ViewCaptions captions(view);
    showWindowTexts(captions);
}

std::vector<WindowView::ListColumn> deviceListColumnsInUiLanguage(const WindowView& view) {
    // Titles are in column order: name, type, connection, device id, status; widths[i] from
    // listColumnWidths pairs with titles[i].
    const std::vector<std::wstring> titles = {uiText(Text::ColumnName), uiText(Text::ColumnType),
                                              uiText(Text::ColumnConnection), uiText(Text::ColumnDeviceId),
                                              uiText(Text::ColumnStatus)};
    const std::vector<int> widths =
        listColumnWidths([&view](const std::wstring& text) { return view.textWidth(text); }, titles);
    std::vector<WindowView::ListColumn> columns;
    for (std::size_t i = 0; i < titles.size(); ++i) columns.push_back({titles[i], widths[i]});
    return columns;
}

}  // namespace tessaly::shell
