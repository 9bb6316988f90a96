// The binary interface of the virtual-joystick interface library: the nine
// functions it exports with C linkage and the position report it takes.
// Shared by the run-time binding, our uinput library and the test fake, so
// that all three agree on one set of declarations. Must never depend on
// anything but the C++ standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::device {

// Position report handed to UpdateVJD: 124 bytes, little-endian, zero-filled.
struct VJoyPositionReport {
    std::uint8_t deviceId;  // offset 0: vJoy id 1 to 16
    std::uint8_t reserved0[15];
    std::int32_t axisX;  // offset 16: 0 to 32768, centre 16384
    std::int32_t axisY;  // offset 20: same range
    std::uint8_t reserved1[52];
    std::uint32_t buttons;  // offset 76: bit 0 = button 1 ... bit 5 = button 6
    std::uint8_t reserved2[44];
};
static_assert(sizeof(VJoyPositionReport) == 124);
static_assert(offsetof(VJoyPositionReport, axisX) == 16);
static_assert(offsetof(VJoyPositionReport, axisY) == 20);
static_assert(offsetof(VJoyPositionReport, buttons) == 76);

// The virtual joystick ids the driver offers: 1 to 16.
inline constexpr unsigned VJOY_FIRST_ID = 1;
inline constexpr unsigned VJOY_LAST_ID = 16;
constexpr bool isVJoyIdInRange(unsigned id) { return id >= VJOY_FIRST_ID && id <= VJOY_LAST_ID; }

// HID usages asked of GetVJDAxisExist.
inline constexpr unsigned VJOY_USAGE_X = 0x30;
inline constexpr unsigned VJOY_USAGE_Y = 0x31;

// Answers of GetVJDStatus.
inline constexpr int VJOY_OWNED_HERE = 0;
inline constexpr int VJOY_FREE = 1;
inline constexpr int VJOY_OWNED_ELSEWHERE = 2;
inline constexpr int VJOY_MISSING = 3;

}  // namespace tessaly::device

// The nine exports. The binding never links against them: it looks them up
// by name at run time and uses these prototypes only for their types.
extern "C" {
int vJoyEnabled(void);
int DriverMatch(unsigned short* libraryVersion, unsigned short* driverVersion);
int GetVJDStatus(unsigned int id);
int AcquireVJD(unsigned int id);
void RelinquishVJD(unsigned int id);
int ResetVJD(unsigned int id);
int GetVJDAxisExist(unsigned int id, unsigned int usage);
int GetVJDButtonNumber(unsigned int id);
int UpdateVJD(unsigned int id, void* report);
}
