// Centre trim and dead zone of one axis (see axis_shaping.h). The arithmetic
// runs in hundredths of a decoder step so that trims given in controller
// units (1/100 of full deflection) lose nothing before the final rounding.
#include "device/axis_shaping.h"

#include <algorithm>
#include <cstdlib>

namespace tessaly::device {

namespace {

constexpr std::int64_t fullDeflection = 127;
constexpr std::int64_t scale = 100;
constexpr std::int64_t full = fullDeflection * scale;  // 12700

// a * b / c rounded to the nearest, halves away from zero; c > 0.
std::int64_t scaledRound(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t product = a * b;
    const std::int64_t half = c / 2;
    return product >= 0 ? (product + half) / c : -((-product + half) / c);
}

}  // namespace

std::int32_t shapeAxis(std::int32_t value, AxisShaping shaping) {
    const int center = std::clamp(shaping.center, -100, 100);
    const int deadZone = std::clamp(shaping.deadZone, 0, 50);
    if (center == 0 && deadZone == 0) return value;

    // Trim: the rest position is moved to 0, each side stretched to full.
    const std::int64_t rest = std::int64_t{center} * fullDeflection;  // controller units to hundredths of a step
    const std::int64_t offset = std::int64_t{value} * scale - rest;
    const std::int64_t span = offset >= 0 ? full - rest : full + rest;
    std::int64_t trimmed;
    if (offset == 0)
        trimmed = 0;
    else if (span <= 0)
        trimmed = offset >= 0 ? full : -full;  // a side with no travel left: only its end
    else
        trimmed = std::clamp(scaledRound(offset, full, span), -full, full);

    // Dead zone: within it 0, beyond it the remaining travel stretched to full.
    const std::int64_t zone = std::int64_t{deadZone} * fullDeflection;  // percent of 127, in hundredths
    const std::int64_t magnitude = std::llabs(trimmed);
    if (magnitude <= zone) return 0;
    const std::int64_t stretched = scaledRound(magnitude - zone, full, full - zone);
    const std::int64_t result = scaledRound(stretched, 1, scale);
    return static_cast<std::int32_t>(trimmed < 0 ? -result : result);
}

}  // namespace tessaly::device
