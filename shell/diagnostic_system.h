// The facts of this machine that a diagnostic report shows and that only the
// platform can tell: the operating system, the library file's version, the
// files' access, and on Linux the uinput node. One file per platform
// (diagnostic_system_posix.cpp, diagnostic_system_win32.cpp).
// Must never depend on a toolkit or the device runtime.
#pragma once

#include <string>

#include "shell/diagnostic_report.h"

namespace tessaly::shell {

// Name and version of the operating system.
std::string operatingSystemText();
// The version recorded in a library file (empty: none).
std::string libraryFileVersion(const std::string& path);
// Access to a file named by a UTF-8 path; a missing file is writable when its
// folder is.
bool fileExists(const std::string& path);
bool fileReadable(const std::string& path);
bool fileWritable(const std::string& path);
// Linux: /dev/uinput and why it is or is not usable; elsewhere it does not apply.
DiagnosticUinput uinputState();

}  // namespace tessaly::shell
