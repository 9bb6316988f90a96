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

// The user's text for a check of id: the cause, then what to do.
std::wstring vjoyDeviceCheckText(VJoyDeviceCheck check, unsigned id);
