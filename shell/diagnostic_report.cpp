// The diagnostic report's text; see diagnostic_report.h. English on purpose:
// whoever helps a lab reads it, whatever language the lab's window shows.
#include "shell/diagnostic_report.h"

#include "device/vjoy_check.h"

#include <cstdio>
#include <sstream>

namespace tessaly::shell {

namespace {

// Yes/no wording shared by every section, so each boolean reads the same throughout the report.
const char* yesNo(bool value) { return value ? "yes" : "no"; }

// Turns the raw status number kept in DiagnosticVJoyId into words. A value outside the four known
// statuses is printed with its number, e.g. 7 becomes "unknown (7)", so an unexpected driver
// answer still shows in the report.
std::string vjoyStatusName(int status) {
    switch (static_cast<device::VJoyIdStatus>(status)) {
    case device::VJoyIdStatus::OwnedHere:
        return "owned by this process";
    case device::VJoyIdStatus::Free:
        return "free";
    case device::VJoyIdStatus::OwnedElsewhere:
        return "owned by another process";
    case device::VJoyIdStatus::Missing:
        return "missing (not enabled)";
    default:
        return "unknown (" + std::to_string(status) + ")";
    }
}

// Gives four upper-case hex digits with leading zeros and keeps only the low 16 bits: 0x219 gives
// "0219" and 0x12345 gives "2345". The 8-byte buffer holds the four digits and the terminator.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// Searches the ids the driver answered for, in order. It returns null when the device's id is not
// among them, for example when the library was not loaded and ids is empty.
const DiagnosticVJoyId* findId(const DiagnosticVJoy& vjoy, unsigned id) {
    for (const DiagnosticVJoyId& entry : vjoy.ids)
        if (entry.id == id) return &entry;
    return nullptr;
}

// A missing library gives only its one finding, since every other vJoy value is then unset.
// Otherwise the driver-wide checks come first, then one pass per device over the id it is
// configured for.
void vjoyFindings(const DiagnosticState& state, std::vector<std::string>& out) {
    const DiagnosticVJoy& vjoy = state.vjoy;
    if (!vjoy.loaded) {
        out.push_back("vJoy interface library not found: every device runs in simulation mode.");
        return;
    }
    // enabled and driverMatch are compared with 0 rather than read as booleans, so any non-zero
    // answer passes.
    if (vjoy.enabled == 0) out.push_back("vJoy driver not installed or not enabled (vJoyEnabled = 0).");
    if (vjoy.driverMatch == 0)
        out.push_back("vJoy version mismatch: library " + hex4(vjoy.libraryVersion) + ", driver " +
                      hex4(vjoy.driverVersion) + ".");
    // Two devices configured for the same id both get that id's findings, each naming its own
    // device.
    for (const DiagnosticDevice& device : state.devices) {
        const DiagnosticVJoyId* id = findId(vjoy, device.joystickId);
        const std::string who = "vJoy id " + std::to_string(device.joystickId) + " (device \"" + device.name + "\")";
        // A device whose id the driver did not answer for gives no finding here.
        if (id == nullptr) continue;
        const auto status = static_cast<device::VJoyIdStatus>(id->status);
        if (status == device::VJoyIdStatus::Missing) out.push_back(who + " is not enabled in vJoy's configuration.");
        if (status == device::VJoyIdStatus::OwnedElsewhere) out.push_back(who + " is owned by another process.");
        // A missing id has no axes or buttons to report, so the remaining checks would only repeat
        // the missing finding. An id owned by another process still goes through them.
        if (status == device::VJoyIdStatus::Missing) continue;
        if (!id->hasX) out.push_back(who + " has no X axis.");
        if (!id->hasY) out.push_back(who + " has no Y axis.");
        // The count is compared with kVJoyButtonsNeeded from vjoy_check.h.
        if (id->buttons < device::kVJoyButtonsNeeded)
            out.push_back(who + " has " + std::to_string(id->buttons) + " buttons, 6 are needed.");
    }
}

// What the driver made of a line we set to 8N1 at the device's speed,
// without flow control or abort on error.
void lineFindings(const DiagnosticDevice& device, std::vector<std::string>& out) {
    // There is no read-back for UDP devices or when the port never opened; writeDevice reports the
    // unopened case instead.
    if (!device.readBack) return;
    const DiagnosticSerialLine& line = *device.readBack;
    const std::string who = device.serialPort + " (device \"" + device.name + "\")";
    // The speed is compared with the one the device's settings ask for. For example, a driver that
    // answers 230400 for a device set to 250000 gives "... runs at 230400 baud, not the 250000
    // set."
    if (line.baudRate != device.baudRate)
        out.push_back(who + " runs at " + std::to_string(line.baudRate) + " baud, not the " +
                      std::to_string(device.baudRate) + " set.");
    // Any of the three fields being off gives one line that prints all three, e.g. "... is 7E1,
    // not 8N1."
    if (line.dataBits != 8 || line.parity != 'N' || line.stopBits != "1")
        out.push_back(who + " is " + std::to_string(line.dataBits) + line.parity + line.stopBits + ", not 8N1.");
    // Only the listed flag names count, and only when their value is non-zero, since the line was
    // set up with none of them. Every other flag appears in the device's section but never as a
    // finding.
    for (const auto& [name, value] : line.flags) {
        const bool wrong = (name == "fAbortOnError" || name == "fOutxCtsFlow" || name == "fOutxDsrFlow" ||
                            name == "fDsrSensitivity" || name == "fOutX" || name == "fInX" || name == "fNull" ||
                            name == "CRTSCTS" || name == "IXON" || name == "IXOFF") &&
                           value != 0;
        if (wrong) out.push_back(who + " has " + name + " set by the driver.");
    }
}

// These are the checks that belong to no single device: access to the settings file, uinput where
// it applies, and an empty device list.
void systemFindings(const DiagnosticState& state, std::vector<std::string>& out) {
    const DiagnosticSettingsFile& file = state.settingsFile;
    // A missing settings file is not a finding, because the defaults are then in use by design.
    // Only a file that exists and cannot be read is reported.
    if (file.exists && !file.readable) out.push_back("Settings file cannot be read: the defaults are in use.");
    if (!file.writable) out.push_back("Settings file cannot be written: changes will not be saved.");
    const DiagnosticUinput& uinput = state.uinput;
    // The two uinput checks exclude each other, so at most one is given. Where applies is false,
    // neither fires.
    if (uinput.applies && !uinput.present) out.push_back("/dev/uinput is missing: no joystick can be created.");
    if (uinput.applies && uinput.present && !uinput.writable)
        out.push_back("/dev/uinput is not writable for this user: no joystick can be created.");
    if (state.devices.empty()) out.push_back("No device is configured.");
}

}  // namespace

// Findings come in a fixed order: system, then vJoy, then each device's line, UDP and load
// findings. The report's first section lists them in this same order.
std::vector<std::string> diagnosticFindings(const DiagnosticState& state) {
    std::vector<std::string> findings;
    systemFindings(state, findings);
    vjoyFindings(state, findings);
    for (const DiagnosticDevice& device : state.devices) {
        lineFindings(device, findings);
        // Only a started UDP reader can have bound a port, so a device that was not started is
        // never flagged for a bound port of 0.
        if (device.started && device.udp && device.boundUdpPort == 0)
            findings.push_back("Device \"" + device.name + "\" has no UDP port bound.");
        // loadStatus is compared as text, and the note is appended as it stands to give the
        // reason.
        if (device.loadStatus == "failed") findings.push_back("Device \"" + device.name + "\" failed: " + device.note);
    }
    return findings;
}

namespace {

// An empty monitor list is written as "none known" on the heading line itself, not as an empty
// list below it.
void writeProgram(std::ostream& out, const DiagnosticState& state) {
    out << "Program: Tessaly " << state.programVersion << " (" << state.programBuild << ")\n";
    out << "Report made: " << state.mode << "\n";
    out << "Operating system: " << state.operatingSystem << "\n";
    out << "Window language: " << state.language << "\n";
    out << "Monitors:";
    if (state.monitors.empty()) out << " none known";
    out << "\n";
    for (const std::string& monitor : state.monitors) out << "  " << monitor << "\n";
    const DiagnosticSettingsFile& file = state.settingsFile;
    out << "Settings file: " << file.path << "\n";
    out << "  exists: " << yesNo(file.exists) << ", readable: " << yesNo(file.readable)
        << ", writable: " << yesNo(file.writable) << "\n";
}

// Lists every place the loader tried, in the order stored in attempts, including the one where the
// load succeeded.
void writeAttempts(std::ostream& out, const DiagnosticVJoy& vjoy) {
    out << "Places tried:";
    if (vjoy.attempts.empty()) out << " none";
    out << "\n";
    for (const DiagnosticLibraryAttempt& attempt : vjoy.attempts) {
        out << "  " << attempt.place << " [" << attempt.path << "]: ";
        // A failed attempt with neither an error code nor error text is reported as a library that
        // loaded but lacked a function. Any code or text marks a failed load, and the colon
        // appears only when there is text.
        if (attempt.loaded)
            out << "loaded\n";
        else if (attempt.errorCode == 0 && attempt.errorText.empty())
            out << "loaded, but a function is missing\n";
        else
            out << "failed, code " << attempt.errorCode << (attempt.errorText.empty() ? "" : ": ") << attempt.errorText
                << "\n";
    }
}

void writeVJoy(std::ostream& out, const DiagnosticVJoy& vjoy) {
    out << "\n== vJoy ==\n";
    writeAttempts(out, vjoy);
    // Without the library the driver values are unset, so only the places tried and this line are
    // written.
    if (!vjoy.loaded) {
        out << "Library: not loaded (simulation mode)\n";
        return;
    }
    out << "Library: " << vjoy.libraryPath << "\n";
    out << "  file version: " << (vjoy.fileVersion.empty() ? "none recorded" : vjoy.fileVersion) << "\n";
    out << "vJoyEnabled: " << vjoy.enabled << "\n";
    // Both versions use the hex4 form, so they read here exactly as they do in the mismatch
    // finding.
    out << "DriverMatch: " << vjoy.driverMatch << " (library version " << hex4(vjoy.libraryVersion)
        << ", driver version " << hex4(vjoy.driverVersion) << ")\n";
    out << "Ids:\n";
    for (const DiagnosticVJoyId& id : vjoy.ids) {
        out << "  " << id.id << ": " << vjoyStatusName(id.status) << ", X " << yesNo(id.hasX) << ", Y "
            << yesNo(id.hasY) << ", buttons " << id.buttons << ", held by this process " << yesNo(id.heldHere) << "\n";
    }
}

// The whole section is left out where uinput does not apply.
void writeUinput(std::ostream& out, const DiagnosticUinput& uinput) {
    if (!uinput.applies) return;
    out << "\n== /dev/uinput ==\n";
    out << "present: " << yesNo(uinput.present) << ", writable: " << yesNo(uinput.writable) << "\n";
    for (const std::string& fact : uinput.facts) out << "  " << fact << "\n";
    out << "Rule file installed by the package: " << uinput.ruleFile
        << (uinput.ruleFilePresent ? " (present)" : " (not present)") << "\n";
}

// The line's values are indented under their device. The flags follow on one extra line as
// name=value pairs, and that line is left out when there are no flags.
void writeLine(std::ostream& out, const DiagnosticSerialLine& line) {
    out << "    read back from the driver: " << line.baudRate << " baud, " << line.dataBits << " data bits, parity "
        << line.parity << ", " << line.stopBits << " stop bit(s)\n";
    if (line.flags.empty()) return;
    out << "   ";
    for (const auto& [name, value] : line.flags) out << " " << name << "=" << value;
    out << "\n";
}

void writePorts(std::ostream& out, const DiagnosticState& state) {
    out << "\n== Serial ports ==\n";
    if (state.ports.empty()) out << "none found\n";
    for (const DiagnosticPort& port : state.ports)
        out << "  " << port.name << ": " << (port.adapter.empty() ? "adapter not known" : port.adapter) << "\n";
}

// A UDP device shows its network settings and a serial device its port and speed; an empty bind
// address or sender list is written as "any". The vJoy id and the two inversions follow for both
// kinds, and the shaping text is added only when it is not empty.
void writeDeviceSettings(std::ostream& out, const DiagnosticDevice& device) {
    if (device.udp)
        out << "  settings: UDP port " << device.udpPort << ", bind address "
            << (device.udpBindAddress.empty() ? "any" : device.udpBindAddress) << ", allowed senders "
            << (device.udpAllowedSenders.empty() ? "any" : device.udpAllowedSenders);
    else
        out << "  settings: serial " << device.serialPort << " at " << device.baudRate << " baud";
    out << ", vJoy id " << device.joystickId << ", invert X " << yesNo(device.invertX) << ", invert Y "
        << yesNo(device.invertY);
    if (!device.shaping.empty()) out << ", " << device.shaping;
    out << "\n";
}

// number is one-based, as writeDevices passes it. A device with no runtime object stops after its
// settings and load status, because every later figure comes from the running reader.
void writeDevice(std::ostream& out, const DiagnosticDevice& device, std::size_t number) {
    out << "Device " << number << ": \"" << device.name << "\"\n";
    writeDeviceSettings(out, device);
    out << "  load status: " << device.loadStatus << (device.note.empty() ? "" : "; note: " + device.note) << "\n";
    if (!device.started) {
        out << "  reader: not started\n";
        return;
    }
    out << "  reader: " << (device.running ? "running" : "stopped") << ", status: " << device.status << "\n";
    char since[32];
    // One decimal place is written, e.g. 2.345 gives "2.3 s". snprintf truncates at the buffer's
    // end rather than writing past it.
    std::snprintf(since, sizeof since, "%.1f s", device.secondsSinceInput);
    out << "  last input: " << (device.hasInput ? std::string(since) + " ago" : std::string("none yet")) << "\n";
    out << "  reports sent " << device.reports << ", bad checks " << device.badChecks << ", ignored lines "
        << device.ignoredLines << ", bytes read " << device.bytesRead << "\n";
    // A UDP device shows its bound port even when it is 0.
    if (device.udp) out << "  UDP port bound: " << device.boundUdpPort << "\n";
    if (device.readBack) writeLine(out, *device.readBack);
    // A serial reader with no read-back has not opened its port. UDP devices have no serial line
    // to show, so they get no such line.
    if (!device.udp && !device.readBack) out << "    read back from the driver: port not open\n";
}

void writeDevices(std::ostream& out, const DiagnosticState& state) {
    out << "\n== Devices ==\n";
    if (state.devices.empty()) out << "none configured\n";
    for (std::size_t i = 0; i < state.devices.size(); ++i) writeDevice(out, state.devices[i], i + 1);
}

// Holds the Windows tray figures. Where applies is false, no section is written.
void writeWindows(std::ostream& out, const DiagnosticWindows& windows) {
    if (!windows.applies) return;
    out << "\n== Windows ==\n";
    out << "Tray icon attempts: " << windows.trayAttempts << "\n";
    out << "Explorer restarts seen: " << windows.explorerRestarts << "\n";
    out << "DPI awareness: " << windows.dpiAwareness << "\n";
}

// The heading gives the number of kept lines, e.g. "(0)" with an empty section when none were
// kept. The lines follow in the order they are held.
void writeRecentLines(std::ostream& out, const std::vector<std::string>& lines) {
    out << "\n== Last diagnostic lines (" << lines.size() << ") ==\n";
    for (const std::string& line : lines) out << line << "\n";
}

}  // namespace

// The findings are computed from the same state before any section is written, so they head the
// report; an empty list is written as "nothing wrong found". The sections then follow in a fixed
// order.
std::string buildDiagnosticReport(const DiagnosticState& state) {
    std::ostringstream out;
    out << "Tessaly diagnostic report\n";
    out << "\n== Findings ==\n";
    const std::vector<std::string> findings = diagnosticFindings(state);
    if (findings.empty()) out << "nothing wrong found\n";
    for (const std::string& finding : findings) out << "- " << finding << "\n";
    out << "\n== Program ==\n";
    writeProgram(out, state);
    writeVJoy(out, state.vjoy);
    writeUinput(out, state.uinput);
    writePorts(out, state);
    writeDevices(out, state);
    writeWindows(out, state.windows);
    writeRecentLines(out, state.recentLines);
    return out.str();
}

}  // namespace tessaly::shell
