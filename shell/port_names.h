// Port-name text rules shared by every platform's port source: the natural
// order of the port list and the port name inside a device's friendly name.
// Pure functions; must never depend on the platform, the window or the devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Natural order of port names: digit runs compare by value (ttyS2 < ttyS10,
// COM2 < COM10).
bool naturalLess(const std::wstring& a, const std::wstring& b);

// The port name a friendly name carries, as in "USB Serial Device (COM7)":
// the text from just after the first "(COM" 's "(" up to the next ")".
// Names shorter than 4 characters, without "(COM", or without a ")" after it
// carry none.
std::optional<std::wstring> portFromFriendlyName(std::wstring_view friendlyName);
