// The self-check of one vJoy device id after the library is loaded: can the
// driver serve it as a joystick with X, Y and six buttons? The answer is a
// value, its text names the cause and the fix for the user. Uses only the
// query calls of the binding, never acquires the device.
// Must never depend on the window, the settings file or HIDSimulator.
#pragma once

#include <string>
#include <vector>

#include "device/vjoy_search.h"

namespace tessaly::device {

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
// For a report made by a separate process: the library looked for without a
// word to the user (probeVJoyLibrary), and let go of afterwards.
bool probeVJoyDriver();
void releaseVJoyDriver();

// A vJoy device id's state as the driver reports it (GetVJDStatus); another
// value is kept as it came.
enum class VJoyIdStatus : int { OwnedHere = 0, Free = 1, OwnedElsewhere = 2, Missing = 3 };

// What the driver says of one id.
struct VJoyIdFacts {
    unsigned id = 0;
    int status = static_cast<int>(VJoyIdStatus::Missing);
    bool hasX = false;
    bool hasY = false;
    int buttons = 0;
};

// What the library and the driver say of themselves and of ids 1 to 16,
// for a report that only looks (nothing is acquired). Not loaded: only the
// places the last load tried.
struct VJoyDriverFacts {
    std::vector<VJoyLoadAttempt> attempts;
    bool loaded = false;
    std::string libraryPath;  // as the system resolved it
    int enabled = 0;
    int driverMatch = 0;
    unsigned short libraryVersion = 0;
    unsigned short driverVersion = 0;
    std::vector<VJoyIdFacts> ids;
};
VJoyDriverFacts vjoyDriverFacts();

}  // namespace tessaly::device
