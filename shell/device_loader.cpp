// Bringing devices up: the start-up load from the settings file and the
// "重新加载" button (every failed device, or the selected one).
#include "shell/device_loader.h"
#include "shell/ui_text.h"

#include <algorithm>

#include "settings/settings.h"
#include "shell/debug_output.h"

namespace tessaly::shell {

namespace {

// More [DeviceN] sections than this are never written (the save probes
// indexes below 100), so a larger DeviceCount is a damaged file.
constexpr int kMaxDeviceCount = 1000;

}  // namespace

// The entries are cleared first, so a second call starts from an empty list; when the file has no
// devices the list stays empty and the title is left as it was.
void DeviceLoader::loadDevicesAtStartup() {
    registry_.entries().clear();
    const std::optional<std::vector<Candidate>> candidates = readCandidates();
    if (!candidates) return;
    const std::wstring total = std::to_wstring(candidates->size());
    for (std::size_t k = 0; k < candidates->size(); ++k) {
        const Candidate& candidate = (*candidates)[k];
        // Example: with three candidates, the second shows "2", "3" and its name.
        link_.setTitle(Text::WindowTitleConnecting, {std::to_wstring(k + 1), total, candidate.settings.Name});
        registry_.entries().push_back(startCandidate(candidate));
    }
    link_.setTitle(Text::WindowTitleReady);
    registry_.showList();
    // A device that followed its adapter to another port, or whose adapter
    // is known now, is saved so.
    const bool followed = std::any_of(candidates->begin(), candidates->end(),
                                      [](const Candidate& candidate) { return candidate.followed; });
    // rememberAdapters is called first and on every load, even when a device followed; either one
    // leads to a single save.
    if (monitor_.rememberAdapters() || followed) registry_.saveSettings();
}

std::optional<std::vector<DeviceLoader::Candidate>> DeviceLoader::readCandidates() {
    // One read of the file for the count and every section, not one per
    // device; it ends before any device starts (a box may open, a save may follow).
    const settings::SettingsReadBatch oneRead;
    int count = settings::loadDeviceCount();
    // A count of zero or below means no devices, and nothing is read further.
    if (count <= 0) return std::nullopt;
    // Larger counts are cut to the cap, so at most kMaxDeviceCount sections are read.
    if (count > kMaxDeviceCount) count = kMaxDeviceCount;
    link_.setTitle(Text::WindowTitleLoading);
    std::vector<Candidate> candidates;
    for (int n = 0; n < count; ++n) {
        settings::DeviceSettings settings;
        settings::loadDeviceSettings(n, settings);
        // The adapter is followed before the checks, so the port checks below see the port name it
        // may have changed.
        const bool followed = monitor_.followAdapter(settings);
        DeviceFailure failure;
        // Only the first failing check is kept, in this order: empty serial port, the ID, a port
        // not found; a device passing all three keeps None.
        if (settings.ConnectionType == settings::CONNECTION_SERIAL && settings.SerialPort.empty())
            failure = DeviceFailure{FailureReason::EmptySerialPort};
        else if (const std::optional<DeviceFailure> idFailure = registry_.joystickIdFailure(settings.JoystickId))
            failure = *idFailure;
        else if (settings.ConnectionType == settings::CONNECTION_SERIAL && !monitor_.portExists(settings.SerialPort))
            failure = DeviceFailure{FailureReason::PortNeedsRefresh};
        const FailureReason reason = failure.reason;
        // An ID is a fault of the device only when out of range or refused by
        // a usable driver (DriverUnusable is none): dropping the device would
        // delete it at the next save.
        const bool idFault = reason == FailureReason::InvalidJoystickId;
        // Only these two faults drop a device, and only when its port name is empty; a serial
        // device with a port name and an invalid ID is kept and later listed as failed.
        if ((reason == FailureReason::EmptySerialPort || idFault) && settings.SerialPort.empty()) {
            debugOutput(L"跳过无效配置: " + settings.Name + L", 原因: " + failureText(DeviceFailure{reason}));
            continue;
        }
        // A kept candidate's failure goes to startCandidate, where the device is listed as failed
        // instead of being started.
        candidates.push_back(Candidate{settings, failure, followed});
    }
    return candidates;
}

// The port is checked again first: a port still absent gives PortMissing rather than the
// candidate's PortNeedsRefresh, while one that appeared since still fails with the candidate's
// reason; only a device with no failure reaches validateAndCreate.
DeviceEntry DeviceLoader::startCandidate(const Candidate& candidate) {
    DeviceEntry entry = registry_.newEntry(candidate.settings, LoadStatus::Pending);
    if (entry.settings.ConnectionType == settings::CONNECTION_SERIAL &&
        !monitor_.portExists(entry.settings.SerialPort)) {
        entry.markFailed(DeviceFailure{FailureReason::PortMissing});
    } else if (candidate.reason.reason != FailureReason::None) {
        entry.markFailed(candidate.reason);
    } else if (const std::optional<DeviceFailure> failure = registry_.validateAndCreate(entry)) {
        entry.markFailed(*failure);
    } else {
        entry.loadStatus = LoadStatus::Loaded;
    }
    return entry;
}

void DeviceLoader::reloadDevices() {
    // Ports are enumerated first, so every port check of the reload sees the current ports.
    monitor_.enumeratePorts();
    // Without a view there is no selection, so every failed device is reloaded.
    const int row = link_.view() != nullptr ? link_.view()->selectedDeviceRow() : -1;
    if (row < 0)
        reloadAllFailed();
    else
        reloadSelected(row);
}

void DeviceLoader::reloadAllFailed() {
    int reloaded = 0;
    int failed = 0;
    std::wstring report;
    // Entries are visited by key: a box opened inside a creation (the vJoy
    // loading warning) runs a nested event loop.
    std::vector<std::uint64_t> keys;
    for (const DeviceEntry& entry : registry_.entries())
        if (entry.loadStatus == LoadStatus::Failed) keys.push_back(entry.key);
    for (const std::uint64_t key : keys) {
        const DeviceEntry* entry = registry_.entryOf(key);
        // An entry removed or no longer failed by its turn, e.g. during a nested event loop, is
        // skipped and counted in neither total.
        if (entry == nullptr || entry->loadStatus != LoadStatus::Failed) continue;
        if (const std::optional<std::wstring> line = reloadFailed(key)) {
            report += *line;
            ++failed;
        } else {
            ++reloaded;
        }
    }
    registry_.showList();
    // Four outcomes: all reloaded; some reloaded, with the failure report; none reloaded, with the
    // report; or nothing reloaded or failed, when no failed entry remained.
    if (reloaded > 0 && failed == 0)
        link_.box(uiFormat(Text::BoxReloadedAll, {std::to_wstring(reloaded)}), uiText(Text::CaptionReloadDone),
                  BoxIcon::Information);
    else if (reloaded > 0)
        link_.box(uiFormat(Text::BoxReloadedPartly, {std::to_wstring(reloaded), std::to_wstring(failed), report}),
                  uiText(Text::CaptionReloadPartly), BoxIcon::Warning);
    else if (failed > 0)
        link_.box(uiFormat(Text::BoxReloadFailedAll, {std::to_wstring(failed), report}),
                  uiText(Text::CaptionReloadFailedAll), BoxIcon::Error);
    else
        link_.box(uiText(Text::BoxAllLoaded), uiText(Text::CaptionDeviceStatus), BoxIcon::Information);
}

std::optional<std::wstring> DeviceLoader::reloadFailed(std::uint64_t key) {
    // The caller has just checked that key names a listed entry; the settings are taken by value,
    // so the report lines below do not read from the entry after reloadEntry.
    const settings::DeviceSettings settings = registry_.entryOf(key)->settings;
    const bool portMissing =
        settings.ConnectionType == settings::CONNECTION_SERIAL && !monitor_.portExists(settings.SerialPort);
    // KeepForRestart, where a single-device reload passes GiveBack.
    const RestartOutcome outcome = registry_.reloadEntry(key, portMissing, device::JoystickRelease::KeepForRestart);
    const std::wstring id = std::to_wstring(settings.JoystickId);
    if (outcome.result == RestartResult::Started) return std::nullopt;
    // Any result other than Started and Refused reports the failure text; a Refused one gets a
    // port line when the port was missing on reload, otherwise the invalid-ID line.
    if (outcome.result != RestartResult::Refused)
        return uiFormat(Text::ReportReloadFailed, {settings.Name, id, failureText(outcome.failure)});
    if (outcome.failure.reason == FailureReason::PortMissingOnReload)
        return uiFormat(Text::ReportPortMissing, {settings.Name, settings.SerialPort});
    return uiFormat(Text::ReportInvalidId, {settings.Name, id});
}

void DeviceLoader::reloadSelected(int row) {
    const DeviceEntry* chosen = registry_.entryAtRow(row);
    if (chosen == nullptr) return;
    const std::uint64_t key = chosen->key;
    // A loaded device is reloaded only when serial, and after a question.
    if (chosen->loadStatus == LoadStatus::Loaded && chosen->settings.ConnectionType != settings::CONNECTION_SERIAL) {
        link_.box(uiText(Text::BoxDeviceAlreadyLoaded), uiText(Text::CaptionDeviceStatus), BoxIcon::Information);
        return;
    }
    if (chosen->loadStatus == LoadStatus::Loaded &&
        link_.box(uiText(Text::BoxConfirmForceReload), uiText(Text::CaptionConfirmReload), BoxIcon::Question,
                  BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    // The question box runs a nested event loop, so the entry is looked up by key again rather
    // than through chosen.
    const DeviceEntry* entry = registry_.entryOf(key);  // found again after the question
    if (entry == nullptr) return;
    const settings::DeviceSettings settings = entry->settings;
    const bool portMissing =
        settings.ConnectionType == settings::CONNECTION_SERIAL && !monitor_.portExists(settings.SerialPort);
    const RestartOutcome outcome = registry_.reloadEntry(key, portMissing, device::JoystickRelease::GiveBack);
    // When the running device could not be removed, only this box is shown and the list is not
    // redrawn.
    if (outcome.result == RestartResult::ObjectNotRemoved) {
        link_.box(uiText(Text::BoxCannotRemoveCurrent), uiText(Text::CaptionReloadFailed), BoxIcon::Error);
        return;
    }
    // An entry no longer listed after the reload gets neither a redrawn list nor a box.
    if (!outcome.entryListed) return;
    registry_.showList();
    const bool started = outcome.result == RestartResult::Started;
    link_.box(reloadBoxText(settings, outcome),
              uiText(started ? Text::CaptionReloadSucceeded : Text::CaptionReloadFailed),
              started ? BoxIcon::Information : BoxIcon::Error);
}

// Any result other than Started and Failed is read as a refusal: a port missing on reload names
// the port, any other refusal reports the ID, e.g. "ID 17" for JoystickId 17.
std::wstring DeviceLoader::reloadBoxText(const settings::DeviceSettings& settings, const RestartOutcome& outcome) {
    const std::wstring reason = failureText(outcome.failure);
    if (outcome.result == RestartResult::Started) return uiFormat(Text::BoxDeviceReloaded, {settings.Name});
    if (outcome.result == RestartResult::Failed) return uiFormat(Text::BoxDeviceReloadFailed, {settings.Name, reason});
    if (outcome.failure.reason == FailureReason::PortMissingOnReload)
        return uiFormat(Text::BoxReloadPortMissing, {settings.Name, settings.SerialPort});
    return uiFormat(Text::BoxReloadInvalidId, {settings.Name, std::to_wstring(settings.JoystickId)});
}

}  // namespace tessaly::shell
