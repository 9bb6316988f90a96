// The window's layout for the current language's words; see form_layout.h.
#include "shell/form_layout.h"

#include <algorithm>

#include "shell/ui_text.h"
#include "shell/window_view.h"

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
// The shaping rows below the check boxes: dead zones, centre trims, time-out.
constexpr int kShapingTop = 270;
constexpr int kRowPitch = 35;
constexpr int kShortField = 50;    // room for "-100"
constexpr int kTimeoutField = 80;  // room for the longest time-out, 3600000
constexpr int kLabelDrop = 3;      // a label's text level with the text of the box beside it
constexpr int kButtonTop = 385;
constexpr int kListTop = 428;
constexpr int kListHeight = 141;
constexpr int kBottomRow = 575;

int widest(const TextMeasure& measure, std::initializer_list<Text> ids) {
    int width = 0;
    for (Text id : ids) width = std::max(width, measure(uiText(id)));
    return width;
}

int buttonWidth(const TextMeasure& measure, Text id, int minimum) {
    return std::max(minimum, measure(uiText(id)) + kButtonPadding);
}

}  // namespace

std::vector<ControlPlace> formLayout(const TextMeasure& measure) {
    const int label =
        std::max(kMinLabel, widest(measure, {Text::LabelConnectionType, Text::LabelDeviceName, Text::LabelDeviceId}) +
                                kLabelSlack);
    const int groupLabel =
        std::max(kMinGroupLabel,
                 widest(measure, {Text::LabelSerialPort, Text::LabelBaudRate, Text::LabelUdpPort}) + kLabelSlack);
    const int fieldX = std::max(kLeft + label + kLabelGap, kLeft + kGroupInset + groupLabel + kLabelGap);
    const int fieldWidth = kRight - fieldX;
    const int topLabelWidth = fieldX - kLabelGap - kLeft;
    const int groupLabelX = kLeft + kGroupInset;
    const int groupLabelWidth = fieldX - kLabelGap - groupLabelX;
    const int refreshWidth = buttonWidth(measure, Text::ButtonRefresh, 70);
    const int refreshX = kRight - 5 - refreshWidth;

    std::vector<ControlPlace> places = {
        {IDC_CONNECTION_TYPE_LABEL, kLeft, 23, topLabelWidth, kRowHeight},
        {IDC_CONNECTION_TYPE, fieldX, 20, fieldWidth, kRowHeight},
        {IDC_DEVICE_NAME_LABEL, kLeft, 58, topLabelWidth, kRowHeight},
        {IDC_DEVICE_NAME, fieldX, 55, fieldWidth, kRowHeight},
        {IDC_SERIAL_GROUP, kLeft, 90, kRight - kLeft, 100},
        {IDC_SERIAL_PORT_LABEL, groupLabelX, 123, groupLabelWidth, kRowHeight},
        {IDC_SERIAL_PORT, fieldX, 120, refreshX - 5 - fieldX, kRowHeight},
        {IDC_REFRESH_PORTS, refreshX, 120, refreshWidth, kRowHeight},
        {IDC_BAUD_RATE_LABEL, groupLabelX, 158, groupLabelWidth, kRowHeight},
        {IDC_BAUD_RATE, fieldX, 155, fieldWidth, kRowHeight},
        {IDC_UDP_GROUP, kLeft, 90, kRight - kLeft, 100},
        {IDC_UDP_PORT_LABEL, groupLabelX, 123, groupLabelWidth, kRowHeight},
        {IDC_UDP_PORT, fieldX, 120, fieldWidth, kRowHeight},
        {IDC_DEVICE_ID_LABEL, kLeft, 203, topLabelWidth, kRowHeight},
        {IDC_DEVICE_ID, fieldX, 200, fieldWidth, kRowHeight},
    };
    const int checkX = std::max(kCheckWidth, measure(uiText(Text::CheckInvertX)) + kCheckBoxRoom);
    const int secondCheck = fieldX + checkX + 10;
    places.push_back({IDC_INVERT_X, fieldX, 235, checkX, kRowHeight});
    places.push_back({IDC_INVERT_Y, secondCheck, 235, kRight - 1 - secondCheck, kRowHeight});

    // X on the left under the X box, Y on the right under the Y box where
    // the words leave room; the Y labels take the space between.
    const int leftLabel =
        std::max(topLabelWidth, widest(measure, {Text::LabelDeadZoneX, Text::LabelCenterX}) + kLabelSlack);
    const int leftField = kLeft + leftLabel + kLabelGap;
    const int rightLabelX = leftField + kShortField + kLabelGap;
    const int rightLabel = widest(measure, {Text::LabelDeadZoneY, Text::LabelCenterY}) + kLabelSlack;
    const int rightField = std::min(kRight - kShortField, std::max(secondCheck, rightLabelX + rightLabel + kLabelGap));
    const int rows[][4] = {{IDC_DEAD_ZONE_X_LABEL, IDC_DEAD_ZONE_X, IDC_DEAD_ZONE_Y_LABEL, IDC_DEAD_ZONE_Y},
                           {IDC_CENTER_X_LABEL, IDC_CENTER_X, IDC_CENTER_Y_LABEL, IDC_CENTER_Y}};
    int y = kShapingTop;
    for (const auto& row : rows) {
        places.push_back({row[0], kLeft, y + kLabelDrop, leftLabel, kRowHeight});
        places.push_back({row[1], leftField, y, kShortField, kRowHeight});
        places.push_back({row[2], rightLabelX, y + kLabelDrop, rightField - kLabelGap - rightLabelX, kRowHeight});
        places.push_back({row[3], rightField, y, kShortField, kRowHeight});
        y += kRowPitch;
    }
    // The time-out has its row to itself; its label may be the widest.
    const int timeoutLabel = std::max(topLabelWidth, measure(uiText(Text::LabelInputTimeout)) + kLabelSlack);
    places.push_back({IDC_INPUT_TIMEOUT_LABEL, kLeft, y + kLabelDrop, timeoutLabel, kRowHeight});
    places.push_back({IDC_INPUT_TIMEOUT, kLeft + timeoutLabel + kLabelGap, y, kTimeoutField, kRowHeight});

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

    places.push_back({IDC_DEVICE_LIST, kLeft, kListTop, kRight - kLeft, kListHeight});
    const int monitorWidth = buttonWidth(measure, Text::ButtonMonitor, 80);
    const int languageWidth = buttonWidth(measure, Text::ButtonLanguage, 80);
    places.push_back({IDC_OPEN_MONITOR, kLeft, kBottomRow, monitorWidth, kRowHeight});
    const int diagnosticsWidth = buttonWidth(measure, Text::ButtonDiagnostics, 80);
    places.push_back(
        {IDC_OPEN_DIAGNOSTICS, kLeft + monitorWidth + kButtonGap, kBottomRow, diagnosticsWidth, kRowHeight});
    places.push_back({IDC_SWITCH_LANGUAGE, kRight - languageWidth, kBottomRow, languageWidth, kRowHeight});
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
