// The input events that one position report becomes on a uinput joystick:
// ABS_X, ABS_Y, the six buttons, then one SYN_REPORT. A pure function, so
// the mapping can be tested on a machine without /dev/uinput.
// Must never depend on libevdev or the device runtime.
#pragma once

#include <array>

#include "device/vjoy_abi.h"

namespace tessaly::device {

struct UinputEvent {
    unsigned type;
    unsigned code;
    int value;
    friend bool operator==(const UinputEvent&, const UinputEvent&) = default;
};

inline constexpr int UINPUT_AXIS_MIN = 0;
inline constexpr int UINPUT_AXIS_MAX = 32768;
inline constexpr int UINPUT_AXIS_CENTRE = 16384;
inline constexpr int UINPUT_BUTTONS = 6;

// Key codes of button 1 to 6 (the joystick block BTN_TRIGGER ... BTN_PINKIE).
std::array<unsigned, UINPUT_BUTTONS> uinputButtonCodes();

// Axes clamped to 0 to 32768; button i pressed when bit i of the mask is set.
std::array<UinputEvent, 2 + UINPUT_BUTTONS + 1> eventsForReport(const VJoyPositionReport& report);

}  // namespace tessaly::device
