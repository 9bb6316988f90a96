// One configured device as the window knows it: its persisted settings and
// what the window knows of it besides (never persisted).
// Must never depend on the window or the device runtime.
#pragma once

#include <cstdint>
#include <string>

#include "settings/device_settings.h"
#include "shell/device_failure.h"

namespace tessaly::shell {

enum class LoadStatus {
    Loaded,
    Failed,
    Pending,  // while the start-up load builds it
};

struct DeviceEntry {
    settings::DeviceSettings settings;
    LoadStatus loadStatus = LoadStatus::Loaded;
    DeviceFailure failure;  // why it failed or what state its serial port is in
    // Identity of the entry, given once by the registry and never reused: the
    // runtime object made from it carries the same key (HIDSimulator::entryKey).
    std::uint64_t key = 0;
    // The serial port exists but could not be opened: the periodic check
    // leaves the device alone until the port has been seen absent.
    bool waitForReplug = false;

    // The note shown for the entry (its failure's text).
    std::wstring statusNote() const { return failureText(failure); }

    void markFailed(const DeviceFailure& why) {
        loadStatus = LoadStatus::Failed;
        failure = why;
    }
    void markLoaded() {
        loadStatus = LoadStatus::Loaded;
        failure = {};
    }
};

}  // namespace tessaly::shell
