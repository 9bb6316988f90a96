// The process's device runtime over the runtime list; see device_runtime.h.
#include "device/device_runtime.h"

namespace tessaly::device {

namespace {

class RuntimeListDevices final : public DeviceRuntime {
public:
    JoystickIdAnswer joystickIdUse(unsigned joystickId) override { return device::joystickIdUse(joystickId); }
    std::optional<DeviceRefusal> start(const settings::DeviceSettings& settings, std::uint64_t entryKey) override {
        return startRuntimeObject(settings, entryKey);
    }
    bool remove(std::uint64_t entryKey, JoystickRelease release) override {
        return removeRuntimeObjectOfEntry(entryKey, release);
    }
    std::shared_ptr<HIDSimulator> objectOfEntry(std::uint64_t entryKey) override {
        for (const std::shared_ptr<HIDSimulator>& object : runtimeList())
            if (entryKey != 0 && object->entryKey() == entryKey) return object;
        return nullptr;
    }
    std::shared_ptr<HIDSimulator> objectOnJoystick(unsigned joystickId) override {
        for (const std::shared_ptr<HIDSimulator>& object : runtimeList())
            if (object->JoystickId == joystickId) return object;
        return nullptr;
    }
};

}  // namespace

DeviceRuntime& runtimeDevices() {
    static RuntimeListDevices devices;
    return devices;
}

}  // namespace tessaly::device
