// Centre trim and dead zone: a table of values, the properties that hold for
// every setting (order kept, ends reached) and, with the defaults, reports
// byte for byte those without shaping over the whole decoded range.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "device/axis_shaping.h"
#include "device/hid_simulator.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

struct ShapingCase {
    int center;
    int deadZone;
    std::int32_t value;
    std::int32_t shaped;
};

TEST(DeviceAxisShaping, Table) {
    const std::array<ShapingCase, 27> cases{{
        // Trim: the rest position reads 0, full deflection still reaches the ends.
        {10, 0, 13, 0},
        {10, 0, 127, 127},
        {10, 0, -127, -127},
        {10, 0, 0, -12},
        {10, 0, 70, 64},
        {-100, 0, -127, 0},
        {-100, 0, 0, 64},
        {-100, 0, 127, 127},
        {-100, 0, -128, -127},
        {100, 0, 127, 0},
        {100, 0, 0, -64},
        {100, 0, -127, -127},
        {100, 0, -128, -127},
        // Dead zone: 0 within it, the rest of the travel stretched to the ends.
        {0, 10, 12, 0},
        {0, 10, -12, 0},
        {0, 10, 20, 8},
        {0, 10, 64, 57},
        {0, 10, 127, 127},
        {0, 10, -127, -127},
        {0, 10, -128, -127},
        {0, 50, 63, 0},
        {0, 50, 64, 1},
        {0, 50, 127, 127},
        // Out of range settings are clamped.
        {150, 0, 127, 0},
        {0, 80, 64, 1},
        {0, -5, 64, 64},
        {-300, 0, -127, 0},
    }};
    for (const ShapingCase& c : cases)
        EXPECT_EQ(shapeAxis(c.value, {c.center, c.deadZone}), c.shaped)
            << "center " << c.center << " dead zone " << c.deadZone << " value " << c.value;
}

TEST(DeviceAxisShaping, OrderKeptAndEndsReached) {
    for (const int center : {-100, -37, -1, 0, 5, 64, 100}) {
        for (const int deadZone : {0, 1, 7, 25, 50}) {
            if (center == 0 && deadZone == 0) continue;  // the identity, tested below
            std::int32_t previous = shapeAxis(-128, {center, deadZone});
            for (std::int32_t v = -127; v <= 127; ++v) {
                const std::int32_t shaped = shapeAxis(v, {center, deadZone});
                EXPECT_GE(shaped, previous) << center << "/" << deadZone << " at " << v;
                EXPECT_GE(shaped, -127);
                EXPECT_LE(shaped, 127);
                previous = shaped;
            }
            if (center > -100) {
                EXPECT_EQ(shapeAxis(-127, {center, deadZone}), -127) << center << "/" << deadZone;
            }
            if (center < 100) {
                EXPECT_EQ(shapeAxis(127, {center, deadZone}), 127) << center << "/" << deadZone;
            }
            // A rest position on a whole step is inside the dead zone.
            if (deadZone > 0 && center % 100 == 0) {
                EXPECT_EQ(shapeAxis(center * 127 / 100, {center, deadZone}), 0) << center << "/" << deadZone;
            }
        }
    }
}

TEST(DeviceAxisShaping, DefaultsLeaveEveryReportUnchanged) {
    for (std::int32_t v = -128; v <= 128; ++v) {
        EXPECT_EQ(shapeAxis(v, {}), v);
        for (const bool invert : {false, true}) {
            const std::int32_t plain = invert ? -v : v;
            const std::int32_t shaped = invert ? -shapeAxis(v, {}) : shapeAxis(v, {});
            const VJoyPositionReport a = makePositionReport(3, plain, plain, {true, false, true, false, true, false});
            const VJoyPositionReport b = makePositionReport(3, shaped, shaped, {true, false, true, false, true, false});
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "value " << v;
        }
    }
}

}  // namespace
