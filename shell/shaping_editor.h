// The live monitor's shaping fields: the dead zones, centre trims and input
// time-out of the device the monitor shows, beside the cross that shows
// their effect. They show the device's stored values; Apply reads them as
// the settings file is read (empty is 0, out of range is held at the nearest
// end), stores them, saves and restarts the device; Cancel shows the stored
// values again. Toolkit-free: the fields are reached through WindowView by
// id; user-interface thread only.
#pragma once

#include <cstdint>

#include "settings/device_settings.h"
#include "shell/device_registry.h"
#include "shell/live_monitor.h"
#include "shell/view_link.h"

namespace tessaly::shell {

class ShapingEditor {
public:
    ShapingEditor(ViewLink& link, DeviceRegistry& registry, const LiveMonitor& monitor)
        : link_(link), registry_(registry), monitor_(monitor) {}

    // The monitor opened or moved to another device: captions and the
    // device's stored values.
    void show();
    // The language changed: the captions again, the fields as typed.
    void showCaptions();
    void apply();
    void cancel();

    // `stored` with its shaping values read from the fields (clamped).
    static settings::DeviceSettings withFieldsOf(const WindowView& view, settings::DeviceSettings stored);
    // The shaping values of `settings` into the fields.
    static void showValues(WindowView& view, const settings::DeviceSettings& settings);

private:
    const DeviceEntry* monitoredEntry();

    ViewLink& link_;
    DeviceRegistry& registry_;
    const LiveMonitor& monitor_;
};

}  // namespace tessaly::shell
