// A device's status: what initialize found of its vJoy device, what the UDP
// set-up found of its socket, and the input time-out. The values are fixed
// (the diagnostic report and older logs print them as numbers).
// Must never depend on a toolkit or the shell.
#pragma once

#include <string>

namespace tessaly::device {

enum class DeviceStatus : int {
    Ok = 0,
    InvalidId = 1,
    DriverDisabled = 2,
    VersionMismatch = 3,
    OwnedElsewhere = 4,
    DeviceMissing = 5,
    AcquireFailed = 6,
    Incomplete = 7,
    Unknown = 8,
    Simulation = 9,
    UdpStartFailed = 10,
    UdpSocketFailed = 11,
    UdpPortInUse = 12,
    UdpBindFailed = 13,
    UdpConfigFailed = 14,
    // No input for InputTimeoutMs: the joystick is in the safe state until the
    // next input, which restores the status from before.
    InputTimeout = 15,
};

// True for the statuses of a UDP socket that could not be set up.
constexpr bool isUdpSetupFailure(DeviceStatus status) {
    return status >= DeviceStatus::UdpStartFailed && status <= DeviceStatus::UdpConfigFailed;
}

// The device's own (Chinese) text of a status ("未定义的状态" for a value
// outside the enumeration).
std::wstring statusTextOf(DeviceStatus status);

}  // namespace tessaly::device
