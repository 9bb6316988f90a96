// The device list of the configuration window: one row of five cells per
// device entry, the failure note as the status cell's tooltip.
// Toolkit-free: the list is reached only through WindowView.
#pragma once

#include <vector>

#include "shell/device_entry.h"
#include "shell/window_view.h"

namespace tessaly::shell {

// The five cells of an entry's row.
WindowView::DeviceRow deviceRowOf(const DeviceEntry& entry);

// Shows the entries as the list's rows (nothing without a window).
void showDeviceList(WindowView* view, const std::vector<DeviceEntry>& entries);

}  // namespace tessaly::shell
