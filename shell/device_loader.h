// Bringing devices up: the start-up load from the settings file and the
// "重新加载" button (every failed device, or the selected one).
// Toolkit-free; user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/device_registry.h"
#include "shell/port_monitor.h"
#include "shell/view_link.h"

namespace tessaly::shell {

class DeviceLoader {
public:
    DeviceLoader(ViewLink& link, DeviceRegistry& registry, PortMonitor& monitor)
        : link_(link), registry_(registry), monitor_(monitor) {}

    // Reads the devices from the settings file, skips the unusable ones and
    // starts the rest (the title shows the progress).
    void loadDevicesAtStartup();
    // The "重新加载" button: re-enumerates the ports, then reloads the
    // selected device, or every failed one when no row is selected.
    void reloadDevices();

private:
    // A device read from the settings file, with why it cannot start (None:
    // it may).
    struct Candidate {
        settings::DeviceSettings settings;
        DeviceFailure reason;
        bool followed = false;  // moved to its adapter's new port name
    };
    // The devices worth listing, in file order; nullopt when the file has none.
    std::optional<std::vector<Candidate>> readCandidates();
    DeviceEntry startCandidate(const Candidate& candidate);
    void reloadAllFailed();
    // Reloads one failed device for reloadAllFailed: nullopt when it
    // started, else its line of the failure report.
    std::optional<std::wstring> reloadFailed(std::uint64_t key);
    void reloadSelected(int row);
    // The text of the one box that tells how reloading the selected device
    // went (not for ObjectNotRemoved).
    static std::wstring reloadBoxText(const settings::DeviceSettings& settings, const RestartOutcome& outcome);

    ViewLink& link_;
    DeviceRegistry& registry_;
    PortMonitor& monitor_;
};

}  // namespace tessaly::shell
