// Gathering the diagnostic report's values; see diagnostic_collect.h.
#include "shell/diagnostic_collect.h"

#include <chrono>

#include "device/diagnostics.h"
#include "device/runtime_list.h"
#include "device/vjoy_check.h"
#include "settings/settings.h"
#include "shell/diagnostic_system.h"
#include "shell/ui_text.h"
#include "text/wide_text.h"

namespace tessaly::shell {

namespace {

// Whether a runtime object of this process holds the id.
bool heldHere(unsigned id) {
    // Scans every runtime object. An ID counts only when an object on it also holds the joystick.
    for (const auto& object : device::runtimeList())
        if (object->JoystickId == id && object->holdsJoystick()) return true;
    return false;
}

// Load attempts are copied even when loading failed, so the report shows where the library was
// sought. The other fields stay at their defaults unless the library loaded.
DiagnosticVJoy collectVJoy() {
    const device::VJoyDriverFacts facts = device::vjoyDriverFacts();
    DiagnosticVJoy vjoy;
    for (const device::VJoyLoadAttempt& attempt : facts.attempts)
        vjoy.attempts.push_back({attempt.kind, attempt.path, attempt.loaded, attempt.errorCode, attempt.errorText});
    vjoy.loaded = facts.loaded;
    if (!vjoy.loaded) return vjoy;
    vjoy.libraryPath = facts.libraryPath;
    vjoy.fileVersion = libraryFileVersion(vjoy.libraryPath);
    vjoy.enabled = facts.enabled;
    vjoy.driverMatch = facts.driverMatch;
    vjoy.libraryVersion = facts.libraryVersion;
    vjoy.driverVersion = facts.driverVersion;
    for (const device::VJoyIdFacts& id : facts.ids)
        vjoy.ids.push_back({id.id, id.status, id.hasX, id.hasY, id.buttons, heldHere(id.id)});
    return vjoy;
}

std::string loadStatusName(const DeviceEntry& entry, bool started) {
    // In a separate process nothing was started, so this text replaces whatever loadStatus says.
    if (!started) return "not started (report made by a separate process)";
    switch (entry.loadStatus) {
    case LoadStatus::Loaded:
        return "loaded";
    case LoadStatus::Failed:
        return "failed";
    case LoadStatus::Pending:
        return "pending";
    }
    return "unknown";
}

std::string shapingText(const settings::DeviceSettings& settings) {
    return "dead zone X " + std::to_string(settings.DeadZoneX) + "%, dead zone Y " +
           std::to_string(settings.DeadZoneY) + "%, centre X " + std::to_string(settings.CenterX) + ", centre Y " +
           std::to_string(settings.CenterY) + ", input time-out " + std::to_string(settings.InputTimeoutMs) + " ms";
}

DiagnosticSerialLine lineOf(const device::SerialLineReadBack& readBack) {
    DiagnosticSerialLine line;
    line.baudRate = readBack.baudRate;
    line.dataBits = readBack.dataBits;
    line.parity = readBack.parity;
    line.stopBits = readBack.stopBits;
    // Only the first flagCount flags are copied.
    for (std::size_t i = 0; i < readBack.flagCount; ++i)
        line.flags.emplace_back(readBack.flags[i].name, readBack.flags[i].value);
    return line;
}

void addRuntimeFigures(DiagnosticDevice& device, const device::HIDSimulator& object) {
    device.started = true;
    device.running = object.isRunning();
    // The report always uses English, whatever the window's language.
    device.status = toUtf8(deviceStatusText(object.status(), UiLanguage::English));
    const device::InputSnapshot snapshot = object.inputSnapshot();
    device.hasInput = snapshot.hasInput;
    if (snapshot.hasInput)
        device.secondsSinceInput =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - snapshot.lastInput).count();
    device.reports = snapshot.reports;
    device.badChecks = snapshot.badCheckFrames;
    device.ignoredLines = snapshot.ignoredLines;
    device.bytesRead = snapshot.bytesRead;
    device.boundUdpPort = object.boundUdpPort();
    device::SerialLineReadBack readBack;
    // The line settings are read back only while the object runs and supplies them.
    if (device.running && object.serialReadBack(readBack)) device.readBack = lineOf(readBack);
}

DiagnosticDevice deviceOf(const DeviceEntry& entry, bool started) {
    const settings::DeviceSettings& settings = entry.settings;
    DiagnosticDevice device;
    device.name = toUtf8(settings.Name);
    device.udp = settings.ConnectionType == settings::CONNECTION_UDP;
    device.serialPort = toUtf8(settings.SerialPort);
    device.baudRate = settings.BaudRate;
    // Masked to 16 bits: a stored 70000 is reported as 4464.
    device.udpPort = settings.UdpPort & 0xFFFF;
    device.joystickId = settings.JoystickId;
    device.invertX = settings.InvertXAxis;
    device.invertY = settings.InvertYAxis;
    device.shaping = shapingText(settings);
    device.udpBindAddress = toUtf8(settings.UdpBindAddress);
    device.udpAllowedSenders = toUtf8(settings.UdpAllowedSenders);
    device.loadStatus = loadStatusName(entry, started);
    device.note = toUtf8(failureText(entry.failure, UiLanguage::English));
    // The runtime is searched only for started devices with a key other than 0. A position of -1
    // means no object, and then no runtime figures are added.
    const int position = started && entry.key != 0 ? device::findRuntimeObjectOfEntry(entry.key) : -1;
    if (position >= 0) addRuntimeFigures(device, *device::runtimeList()[static_cast<std::size_t>(position)]);
    return device;
}

DiagnosticSettingsFile settingsFileState() {
    DiagnosticSettingsFile file;
    file.path = toUtf8(settings::settingsPath());
    file.exists = fileExists(file.path);
    // Readability is tested only for an existing file, while writability is tested either way.
    file.readable = file.exists && fileReadable(file.path);
    file.writable = fileWritable(file.path);
    return file;
}

}  // namespace

DiagnosticState collectDiagnostics(const std::vector<DeviceEntry>& entries, PortSource& ports,
                                   const DiagnosticFace& face) {
    DiagnosticState state;
    state.programVersion = TESSALY_REPORT_VERSION;
    state.programBuild = TESSALY_REPORT_BUILD;
    state.operatingSystem = operatingSystemText();
    // Any language other than English is reported as Chinese.
    state.language = uiLanguage() == UiLanguage::English ? "English" : "Chinese";
    state.mode = face.mode;
    state.monitors = face.monitors;
    state.settingsFile = settingsFileState();
    state.vjoy = collectVJoy();
    state.uinput = uinputState();
    for (const PortIdentity& port : ports.portIdentities())
        state.ports.push_back({toUtf8(port.port), toUtf8(port.adapter)});
    for (const DeviceEntry& entry : entries) state.devices.push_back(deviceOf(entry, face.devicesStarted));
    state.windows = face.windows;
    for (const std::wstring& line : device::keptDiagnosticLines()) state.recentLines.push_back(toUtf8(line));
    return state;
}

std::vector<DeviceEntry> configuredDevicesForReport() {
    std::vector<DeviceEntry> entries;
    const int count = settings::loadDeviceCount();
    // At most 1000 entries are read, whatever count is stored. A count of zero or less reads none.
    for (int i = 0; i < count && i < 1000; ++i) {
        // Only the settings are loaded. These entries never come from the registry, so their key
        // and status are left at their defaults.
        DeviceEntry entry;
        settings::loadDeviceSettings(i, entry.settings);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string diagnosticReportText(const std::vector<DeviceEntry>& entries, PortSource& ports,
                                 const DiagnosticFace& face) {
    return buildDiagnosticReport(collectDiagnostics(entries, ports, face));
}

std::string standaloneDiagnosticReport(DiagnosticFace face) {
    // A standalone report uses the saved language, probes vJoy before collecting and releases it
    // afterwards.
    setUiLanguage(loadLanguageSetting());
    device::probeVJoyDriver();
    const std::unique_ptr<PortSource> ports = makeSystemPortSource();
    // Forced to false, so every device is reported as not started and no runtime object is looked
    // up.
    face.devicesStarted = false;
    std::string report = diagnosticReportText(configuredDevicesForReport(), *ports, face);
    device::releaseVJoyDriver();
    return report;
}

}  // namespace tessaly::shell
