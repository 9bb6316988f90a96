// Why the device layer would not run a device, as codes: the status
// initialize found, the driver's self-check of the id, or an error raised
// while the runtime object was made. deviceRefusalText gives the device's
// own (Chinese) words of it, the one table behind createRuntimeObject's
// failureText; the shell words the same codes in the window's language.
// Must never depend on a toolkit or the shell.
#pragma once

#include <string>
#include <utility>

#include "device/device_status.h"
#include "device/vjoy_check.h"

namespace tessaly::device {

enum class RefusalCause {
    None,
    Status,     // initialize refused: status (3 or 4)
    VJoyCheck,  // the driver cannot serve the id as a joystick: check
    Error,      // an error was raised: description
};

struct DeviceRefusal {
    RefusalCause cause = RefusalCause::None;
    DeviceStatus status = DeviceStatus::Unknown;
    VJoyDeviceCheck check = VJoyDeviceCheck::Ready;
    unsigned joystickId = 0;   // the id the check was about
    std::wstring description;  // Error: the error's description, as the system gave it

    friend bool operator==(const DeviceRefusal&, const DeviceRefusal&) = default;
};

inline DeviceRefusal refusalByStatus(DeviceStatus status) {
    DeviceRefusal refusal;
    refusal.cause = RefusalCause::Status;
    refusal.status = status;
    return refusal;
}
inline DeviceRefusal refusalByCheck(VJoyDeviceCheck check, unsigned joystickId) {
    DeviceRefusal refusal;
    refusal.cause = RefusalCause::VJoyCheck;
    refusal.check = check;
    refusal.joystickId = joystickId;
    return refusal;
}
inline DeviceRefusal refusalByError(std::wstring description) {
    DeviceRefusal refusal;
    refusal.cause = RefusalCause::Error;
    refusal.description = std::move(description);
    return refusal;
}

// The device's own text of a refusal: statusTextOf, vjoyDeviceCheckText, or
// "异常: " and the description; empty for RefusalCause::None.
std::wstring deviceRefusalText(const DeviceRefusal& refusal);

}  // namespace tessaly::device
