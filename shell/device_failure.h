// Why a configured device is not running, or what state its serial port is
// in: a reason decided where the fault is found and carried as a value to
// where it is shown. failureText gives the one text of each reason; code
// decides on the reason, never on the text.
// Must never depend on the window or the device runtime.
#pragma once

#include <string>
#include <utility>

#include "device/device_refusal.h"
#include "device/serial_open_failure.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

enum class FailureReason {
    None,                 // nothing to report
    EmptySerialPort,      // a serial device without a port name
    JoystickIdRejected,   // the ID failed the check made before a start
    InvalidJoystickId,    // the ID failed the check of the start-up load or a reload
                          // (refusal, when the driver answered: its self-check)
    DriverUnusable,       // an ID in range, but the driver cannot be used
    UdpPortOutOfRange,    // a UDP port outside 1 to 65535
    JoystickIdInUse,      // another device runs on the ID (detail: its name)
    DeviceRefused,        // the device layer refused the start (refusal: why)
    SocketFailed,         // the UDP device's socket could not be made
    PortNeedsRefresh,     // the port was not found when the settings were read
    PortMissing,          // the port was not found when the device was due to start
    PortMissingOnReload,  // the port was not found by a reload
    PortCannotOpen,       // the port exists but would not open (openFailure: why)
    PortLost,             // the port went away while the device ran
    PortBack,             // the lost port is back; a reload may start the device
    PortRestarting,       // the lost port is back and the device is being restarted
};

struct DeviceFailure {
    DeviceFailure() = default;
    DeviceFailure(FailureReason why, std::wstring what = {}, unsigned id = 0)
        : reason(why), detail(std::move(what)), joystickId(id) {}
    DeviceFailure(FailureReason why, device::DeviceRefusal refused) : reason(why), refusal(std::move(refused)) {}
    DeviceFailure(FailureReason why, device::SerialOpenFailure open) : reason(why), openFailure(std::move(open)) {}

    FailureReason reason = FailureReason::None;
    std::wstring detail;                    // JoystickIdInUse: the other device's name
    unsigned joystickId = 0;                // JoystickIdInUse: the ID asked for
    device::DeviceRefusal refusal;          // DeviceRefused, InvalidJoystickId: the device layer's codes
    device::SerialOpenFailure openFailure;  // PortCannotOpen

    friend bool operator==(const DeviceFailure&, const DeviceFailure&) = default;
};

// The text shown for a failure (the device list's note, the boxes' reasons),
// in the window's language or the given one; empty for FailureReason::None.
std::wstring failureText(const DeviceFailure& failure, UiLanguage language = uiLanguage());

// Whether the failure is about the device's serial port (the port monitor
// turns such a note into "the port is back" when the port returns).
bool isSerialPortFailure(FailureReason reason);

}  // namespace tessaly::shell
