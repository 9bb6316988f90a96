// Gathers the diagnostic report's values from the running program: the
// device entries and their runtime objects, the vJoy binding, the settings
// file, the ports and the kept diagnostic lines. The toolkit adds what only
// it knows (monitors, the Windows tray's figures). Reads only: it acquires no
// joystick, opens no port and writes no setting.
//
// Threading: user-interface thread (it reads the runtime list); the reader
// threads' figures are relaxed atomics and short locks.
#pragma once

#include <string>
#include <vector>

#include "shell/device_entry.h"
#include "shell/diagnostic_report.h"
#include "shell/port_source.h"

namespace tessaly::shell {

// What the toolkit's face knows and the logic does not.
struct DiagnosticFace {
    std::string mode;  // how the report was asked for
    std::vector<std::string> monitors;
    DiagnosticWindows windows;
    // False for a report made by a separate process: the entries were read
    // from the settings file and nothing of them was started.
    bool devicesStarted = true;
};

DiagnosticState collectDiagnostics(const std::vector<DeviceEntry>& entries, PortSource& ports,
                                   const DiagnosticFace& face);

// The devices of the settings file as entries, for a report made without
// loading them (nothing is started).
std::vector<DeviceEntry> configuredDevicesForReport();

// The report of the running program in one call.
std::string diagnosticReportText(const std::vector<DeviceEntry>& entries, PortSource& ports,
                                 const DiagnosticFace& face);

// The report of a separate process (`--diagnose`), made by looking only: the
// devices of the settings file, none started; the vJoy library loaded for
// its answers and released again; no setting written, no joystick acquired.
std::string standaloneDiagnosticReport(DiagnosticFace face);

}  // namespace tessaly::shell
