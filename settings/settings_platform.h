// What the settings file needs from the platform: where the per-user folder
// and the program's own folder are, and how long a serial port name can be.
// One file per platform beside this header (settings_platform_posix.cpp,
// settings_platform_win32.cpp).
// Must never depend on the INI format or the settings keys.
#pragma once

#include <cstddef>
#include <string>

namespace tessaly::settings {

// The per-user folder that holds the settings file, with a trailing separator,
// created if missing (a failure to create it is ignored); empty when the
// platform cannot name one.
std::wstring userSettingsFolder();

// The folder of the running program, with a trailing separator; empty when it
// cannot be found.
std::wstring programFolder();

// Longest SerialPort value read back: Windows port names are short ("COM3"),
// Linux device paths under /dev/serial/by-id/ often run past 60 characters.
extern const std::size_t kSerialPortReadLimit;

// prepareSettingsFile for the file at path (see settings.h).
void prepareSettingsFileOn(const std::wstring& path);

}  // namespace tessaly::settings
