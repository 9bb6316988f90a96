// The live monitor's shaping fields; see shaping_editor.h.
#include "shell/shaping_editor.h"

#include <string>

#include "shell/device_form.h"
#include "shell/ui_text.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace {

// Pairs a control id with the text its caption shows.
struct Caption {
    int id;
    Text text;
};

// Every caption that showCaptions() sets, including the Apply and Cancel buttons.
constexpr Caption kCaptions[] = {
    {IDC_DEAD_ZONE_X_LABEL, Text::LabelDeadZoneX},      {IDC_DEAD_ZONE_Y_LABEL, Text::LabelDeadZoneY},
    {IDC_CENTER_X_LABEL, Text::LabelCenterX},           {IDC_CENTER_Y_LABEL, Text::LabelCenterY},
    {IDC_INPUT_TIMEOUT_LABEL, Text::LabelInputTimeout}, {IDC_MONITOR_APPLY, Text::ButtonMonitorApply},
    {IDC_MONITOR_CANCEL, Text::ButtonMonitorCancel},
};

}  // namespace

// `stored` is taken by value, and only the five shaping fields are replaced, so every other
// setting comes back as given. Each field's text goes through formNumber and then the matching
// clamp.
settings::DeviceSettings ShapingEditor::withFieldsOf(const WindowView& view, settings::DeviceSettings stored) {
    stored.DeadZoneX = settings::clampedDeadZone(formNumber(view.controlText(IDC_DEAD_ZONE_X)));
    stored.DeadZoneY = settings::clampedDeadZone(formNumber(view.controlText(IDC_DEAD_ZONE_Y)));
    stored.CenterX = settings::clampedCenterTrim(formNumber(view.controlText(IDC_CENTER_X)));
    stored.CenterY = settings::clampedCenterTrim(formNumber(view.controlText(IDC_CENTER_Y)));
    stored.InputTimeoutMs = settings::clampedInputTimeout(formNumber(view.controlText(IDC_INPUT_TIMEOUT)));
    return stored;
}

// Each value is written as a plain decimal, so after Apply the fields show the clamped values.
void ShapingEditor::showValues(WindowView& view, const settings::DeviceSettings& settings) {
    view.setControlText(IDC_DEAD_ZONE_X, std::to_wstring(settings.DeadZoneX));
    view.setControlText(IDC_DEAD_ZONE_Y, std::to_wstring(settings.DeadZoneY));
    view.setControlText(IDC_CENTER_X, std::to_wstring(settings.CenterX));
    view.setControlText(IDC_CENTER_Y, std::to_wstring(settings.CenterY));
    view.setControlText(IDC_INPUT_TIMEOUT, std::to_wstring(settings.InputTimeoutMs));
}

// Null when the monitor is closed or the registry no longer has the monitored key.
const DeviceEntry* ShapingEditor::monitoredEntry() {
    return monitor_.isOpen() ? registry_.entryOf(monitor_.entryKey()) : nullptr;
}

// The captions first, then cancel(), which fills the fields with the stored values.
void ShapingEditor::show() {
    showCaptions();
    cancel();
}

void ShapingEditor::showCaptions() {
    WindowView* const view = link_.view();
    // Does nothing without a view or with the monitor closed, and never touches the field values.
    if (view == nullptr || !monitor_.isOpen()) return;
    for (const Caption& caption : kCaptions) view->setControlText(caption.id, uiText(caption.text));
}

void ShapingEditor::apply() {
    WindowView* const view = link_.view();
    const DeviceEntry* entry = monitoredEntry();
    if (view == nullptr || entry == nullptr) return;
    // The key is copied before applyShaping, because `entry` may no longer be valid once that call
    // returns.
    const std::uint64_t key = entry->key;
    registry_.applyShaping(key, withFieldsOf(*view, entry->settings));
    // What was kept (clamped), or the old values when the restart failed;
    // the entry is found again, since a box ran a nested event loop.
    if (const DeviceEntry* now = registry_.entryOf(key); now != nullptr && monitor_.entryKey() == key)
        showValues(*view, now->settings);
}

// Throws away what was typed by showing the stored values again; does nothing when nothing is
// monitored.
void ShapingEditor::cancel() {
    WindowView* const view = link_.view();
    if (const DeviceEntry* entry = monitoredEntry(); view != nullptr && entry != nullptr)
        showValues(*view, entry->settings);
}

}  // namespace tessaly::shell
