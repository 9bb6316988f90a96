// The device layer's codes in the user's words, in the window's language or
// a given one: statuses, the driver's self-check of an id, refusals, serial
// ports that would not open and the places the vJoy library was looked for.
// The device layer hands up codes and values; only here do they become text.
// Toolkit-free.
#pragma once

#include <string>
#include <vector>

#include "device/device_refusal.h"
#include "device/device_status.h"
#include "device/serial_open_failure.h"
#include "device/vjoy_check.h"
#include "device/vjoy_search.h"
#include "shell/ui_text.h"

// A status of a running device ("Undefined status" outside the enumeration).
std::wstring deviceStatusText(DeviceStatus status, UiLanguage language = uiLanguage());
// The self-check of vJoy device id: the cause, then the fix.
std::wstring vjoyCheckText(VJoyDeviceCheck check, unsigned id, UiLanguage language = uiLanguage());
// Why the device layer would not run a device; empty for none.
std::wstring refusalText(const DeviceRefusal& refusal, UiLanguage language = uiLanguage());
// Why a serial port did not open; the system's own words as it gave them.
std::wstring serialOpenText(const SerialOpenFailure& failure, UiLanguage language = uiLanguage());
// The places tried, each on a line of its own after a line break.
std::wstring vjoyPlacesText(const std::vector<VJoyLibraryPlace>& places, UiLanguage language = uiLanguage());
