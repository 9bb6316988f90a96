// Centre trim and dead zone of one axis, applied to the decoded value before
// inversion. Pure: no state, no I/O. Must never depend on anything but the
// standard library.
#pragma once

#include <cstdint>

namespace tessaly::device {

struct AxisShaping {
    int center = 0;    // trim, -100 to 100 controller units (the text lines' units)
    int deadZone = 0;  // percent of full deflection, 0 to 50
};

// The axis value after trim and dead zone. value is the decoded axis
// (-128 to 127; full deflection is 127 either way). The trimmed rest position
// becomes 0 and each side is stretched so that full deflection still reaches
// -127 and 127; values within the dead zone around the rest give 0 and the
// rest of each side is stretched again to reach the ends. With both settings
// 0 the value comes back unchanged (also -128), so the reports are exactly
// those without shaping. Settings out of range are clamped to it.
std::int32_t shapeAxis(std::int32_t value, AxisShaping shaping);

}  // namespace tessaly::device
