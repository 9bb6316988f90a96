// The self-check of one vJoy device id after the library is loaded: can the
// driver serve it as a joystick with X, Y and six buttons? The answer is a
// value, its text names the cause and the fix for the user. Uses only the
// query calls of the binding, never acquires the device.
// Must never depend on the window, the settings file or HIDSimulator.
#pragma once

#include <string>

enum class VJoyDeviceCheck {
    Ready,
    DriverDisabled,   // the driver is not installed or not enabled
    VersionMismatch,  // the library and the driver are of different versions
    Missing,          // the id is not enabled in vJoy's configuration
    NoXAxis,
    NoYAxis,
    TooFewButtons,  // fewer than six buttons
};

inline constexpr int kVJoyButtonsNeeded = 6;

// Asks the driver about id (the library loaded; not loaded reads as a
// disabled driver). Any thread.
VJoyDeviceCheck checkVJoyDevice(unsigned id);

// The device's own (Chinese) text of a check of id: the cause, then what
// to do. The shell words the same answers in the window's language.
std::wstring vjoyDeviceCheckText(VJoyDeviceCheck check, unsigned id);

// Whether a device may be started on a joystick id, as the checks made
// before a start see it, and if not why.
enum class JoystickIdUse {
    Usable,          // in range and the driver has the device, or no library
                     // at all (simulation mode: every id in range runs)
    OutOfRange,      // outside 1 to 16
    DriverUnusable,  // the library is loaded but the driver is not enabled
    Refused,         // the driver has no such device: the check says why
};

struct JoystickIdAnswer {
    JoystickIdUse use = JoystickIdUse::Usable;
    VJoyDeviceCheck check = VJoyDeviceCheck::Ready;  // Refused: the self-check's answer
};

// Asks the driver (through the library, when loaded) about id.
// User-interface thread.
JoystickIdAnswer joystickIdUse(unsigned id);

// Loads the vJoy library before devices are screened against the driver
// (loadVJoyLibrary: a failure is told to the user once). User-interface
// thread.
bool prepareVJoyDriver();
