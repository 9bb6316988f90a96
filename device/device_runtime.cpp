// The process's device runtime over the runtime list; see device_runtime.h.
#include "device/device_runtime.h"

namespace tessaly::device {

// Qualified, or the member itself would be found and recurse.
JoystickIdAnswer DeviceRuntime::joystickIdUse(unsigned joystickId) { return device::joystickIdUse(joystickId); }

std::optional<DeviceRefusal> DeviceRuntime::start(const settings::DeviceSettings& settings, std::uint64_t entryKey) {
    return startRuntimeObject(settings, entryKey);
}

bool DeviceRuntime::remove(std::uint64_t entryKey, JoystickRelease release) {
    return removeRuntimeObjectOfEntry(entryKey, release);
}

std::shared_ptr<HIDSimulator> DeviceRuntime::objectOfEntry(std::uint64_t entryKey) {
    return runtimeObjectOfEntry(entryKey);
}

std::shared_ptr<HIDSimulator> DeviceRuntime::objectOnJoystick(unsigned joystickId) {
    // A negative position means no object holds the id; otherwise it indexes runtimeList()
    // directly, so the list must not change between the calls.
    const int position = findRuntimeObject(joystickId);
    return position < 0 ? nullptr : runtimeList()[static_cast<std::size_t>(position)];
}

DeviceRuntime& runtimeDevices() {
    // Made on first call; the class has no data, so this is one shared handle.
    static DeviceRuntime devices;
    return devices;
}

}  // namespace tessaly::device
