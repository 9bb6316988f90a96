// The window's layout for the current language's words; see form_layout.h.
#include "shell/form_layout.h"

#include <algorithm>

#include "shell/ui_text.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace {

constexpr int kLeft = 25;
constexpr int kRight = 440;      // right edge of the fields
constexpr int kGroupInset = 10;  // labels inside a group box start this far in
constexpr int kLabelGap = 10;    // between a label and its field
constexpr int kMinLabel = 80;
constexpr int kMinGroupLabel = 70;
constexpr int kLabelSlack = 4;      // a label's text never touches its edge
constexpr int kButtonPadding = 16;  // room around a button's caption
constexpr int kRowHeight = 24;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 12;
constexpr int kButtonRowCentre = 232;
constexpr int kCheckWidth = 152;   // the first check box; the second takes the rest
constexpr int kCheckBoxRoom = 24;  // the box itself and its gap
constexpr int kButtonTop = 280;
constexpr int kListTop = 323;
constexpr int kListHeight = 200;
// The strip below the list: the monitor button on the left, the language
// button on the right, room between them for more. It ends 2 above the
// client area's bottom (551 inside a 590-high Win32 frame at 96 DPI).
constexpr int kStripTop = 526;
constexpr int kStripHeight = 23;

int widest(const TextMeasure& measure, std::initializer_list<Text> ids) {
    int width = 0;
    for (Text id : ids) width = std::max(width, measure(uiText(id)));
    return width;
}

int buttonWidth(const TextMeasure& measure, Text id, int minimum) {
    return std::max(minimum, measure(uiText(id)) + kButtonPadding);
}

// The label column and the field column: both label columns (the top rows'
// and the group boxes') end a gap before the one field column.
struct Columns {
    int fieldX = 0;
    int fieldWidth = 0;
    int topLabelWidth = 0;
    int groupLabelX = 0;
    int groupLabelWidth = 0;
};

Columns columnsFor(const TextMeasure& measure) {
    const int label =
        std::max(kMinLabel, widest(measure, {Text::LabelConnectionType, Text::LabelDeviceName, Text::LabelDeviceId}) +
                                kLabelSlack);
    const int groupLabel =
        std::max(kMinGroupLabel,
                 widest(measure, {Text::LabelSerialPort, Text::LabelBaudRate, Text::LabelUdpPort}) + kLabelSlack);
    Columns columns;
    columns.fieldX = std::max(kLeft + label + kLabelGap, kLeft + kGroupInset + groupLabel + kLabelGap);
    columns.fieldWidth = kRight - columns.fieldX;
    columns.topLabelWidth = columns.fieldX - kLabelGap - kLeft;
    columns.groupLabelX = kLeft + kGroupInset;
    columns.groupLabelWidth = columns.fieldX - kLabelGap - columns.groupLabelX;
    return columns;
}

std::vector<ControlPlace> fieldRows(const TextMeasure& measure, const Columns& c) {
    const int refreshWidth = buttonWidth(measure, Text::ButtonRefresh, 70);
    const int refreshX = kRight - 5 - refreshWidth;
    return {
        {IDC_CONNECTION_TYPE_LABEL, kLeft, 23, c.topLabelWidth, kRowHeight},
        {IDC_CONNECTION_TYPE, c.fieldX, 20, c.fieldWidth, kRowHeight},
        {IDC_DEVICE_NAME_LABEL, kLeft, 58, c.topLabelWidth, kRowHeight},
        {IDC_DEVICE_NAME, c.fieldX, 55, c.fieldWidth, kRowHeight},
        {IDC_SERIAL_GROUP, kLeft, 90, kRight - kLeft, 100},
        {IDC_SERIAL_PORT_LABEL, c.groupLabelX, 123, c.groupLabelWidth, kRowHeight},
        {IDC_SERIAL_PORT, c.fieldX, 120, refreshX - 5 - c.fieldX, kRowHeight},
        {IDC_REFRESH_PORTS, refreshX, 120, refreshWidth, kRowHeight},
        {IDC_BAUD_RATE_LABEL, c.groupLabelX, 158, c.groupLabelWidth, kRowHeight},
        {IDC_BAUD_RATE, c.fieldX, 155, c.fieldWidth, kRowHeight},
        {IDC_UDP_GROUP, kLeft, 90, kRight - kLeft, 100},
        {IDC_UDP_PORT_LABEL, c.groupLabelX, 123, c.groupLabelWidth, kRowHeight},
        {IDC_UDP_PORT, c.fieldX, 120, c.fieldWidth, kRowHeight},
        {IDC_DEVICE_ID_LABEL, kLeft, 203, c.topLabelWidth, kRowHeight},
        {IDC_DEVICE_ID, c.fieldX, 200, c.fieldWidth, kRowHeight},
    };
}

void addCheckBoxes(const TextMeasure& measure, int fieldX, std::vector<ControlPlace>& places) {
    const int checkX = std::max(kCheckWidth, measure(uiText(Text::CheckInvertX)) + kCheckBoxRoom);
    const int secondCheck = fieldX + checkX + 10;
    places.push_back({IDC_INVERT_X, fieldX, 235, checkX, kRowHeight});
    places.push_back({IDC_INVERT_Y, secondCheck, 235, kRight - 1 - secondCheck, kRowHeight});
}

// The four buttons side by side, centred on the fields as a group.
void addButtonRow(const TextMeasure& measure, std::vector<ControlPlace>& places) {
    const Text buttons[] = {Text::ButtonAdd, Text::ButtonApply, Text::ButtonDelete, Text::ButtonReload};
    const int ids[] = {IDC_ADD_DEVICE, IDC_APPLY_MODIFICATION, IDC_DELETE_DEVICE, IDC_RELOAD_DEVICES};
    int widths[4];
    int total = kButtonGap * 3;
    for (int i = 0; i < 4; ++i) total += widths[i] = buttonWidth(measure, buttons[i], 80);
    int x = std::max(kLeft, kButtonRowCentre - total / 2);
    for (int i = 0; i < 4; ++i) {
        places.push_back({ids[i], x, kButtonTop, widths[i], kButtonHeight});
        x += widths[i] + kButtonGap;
    }
}

void addListAndStrip(const TextMeasure& measure, std::vector<ControlPlace>& places) {
    places.push_back({IDC_DEVICE_LIST, kLeft, kListTop, kRight - kLeft, kListHeight});
    const int monitorWidth = buttonWidth(measure, Text::ButtonMonitor, 80);
    const int languageWidth = buttonWidth(measure, Text::ButtonLanguage, 80);
    places.push_back({IDC_OPEN_MONITOR, kLeft, kStripTop, monitorWidth, kStripHeight});
    const int diagnosticsWidth = buttonWidth(measure, Text::ButtonDiagnostics, 80);
    places.push_back(
        {IDC_OPEN_DIAGNOSTICS, kLeft + monitorWidth + kButtonGap, kStripTop, diagnosticsWidth, kStripHeight});
    places.push_back({IDC_SWITCH_LANGUAGE, kRight - languageWidth, kStripTop, languageWidth, kStripHeight});
}

}  // namespace

std::vector<ControlPlace> formLayout(const TextMeasure& measure) {
    const Columns columns = columnsFor(measure);
    std::vector<ControlPlace> places = fieldRows(measure, columns);
    addCheckBoxes(measure, columns.fieldX, places);
    addButtonRow(measure, places);
    addListAndStrip(measure, places);
    return places;
}

std::vector<int> listColumnWidths(const TextMeasure& measure, const std::vector<std::wstring>& titles) {
    static constexpr int kMinimum[] = {103, 62, 124, 62, 62};
    std::vector<int> widths;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const int minimum = i < std::size(kMinimum) ? kMinimum[i] : 62;
        widths.push_back(std::max(minimum, measure(titles[i]) + 14));
    }
    return widths;
}

}  // namespace tessaly::shell
