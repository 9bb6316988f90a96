// The device layer as the shell reaches it: whether a joystick id can be
// used and if not why, and the runtime objects of the device entries,
// started, found and removed by the entry's key (never by a position in the
// runtime list). The shell holds the device layer by this face and never
// calls the vJoy binding itself; runtimeDevices() is the process's one,
// over the runtime list.
// User-interface thread only. Must never depend on a toolkit or the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "device/device_refusal.h"
#include "device/runtime_list.h"
#include "device/vjoy_check.h"
#include "settings/device_settings.h"

namespace tessaly::device {

class HIDSimulator;

class DeviceRuntime {
public:
    // joystickIdUse (vjoy_check.h).
    JoystickIdAnswer joystickIdUse(unsigned joystickId);
    // startRuntimeObject for the entry entryKey: nullopt when it runs.
    std::optional<DeviceRefusal> start(const settings::DeviceSettings& settings, std::uint64_t entryKey);
    // Stops and removes the entry's object; false when it has none.
    bool remove(std::uint64_t entryKey, JoystickRelease release);
    // The entry's object; nullptr when it has none.
    std::shared_ptr<HIDSimulator> objectOfEntry(std::uint64_t entryKey);
    // The object on this joystick id; nullptr when there is none.
    std::shared_ptr<HIDSimulator> objectOnJoystick(unsigned joystickId);
};

// The process's device runtime (the runtime list and the vJoy binding).
DeviceRuntime& runtimeDevices();

}  // namespace tessaly::device
