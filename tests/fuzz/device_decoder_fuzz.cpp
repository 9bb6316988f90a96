// The controller decoder of tessaly: binary frames and text lines from a
// serial port or UDP, each read decoded by itself, then the report mapping.
// Control bytes: the axis inversions and how the rest is cut into reads.
#include "tests/fuzz/fuzz_input.h"

#include "device/controller_decoder.h"
#include "device/hid_simulator.h"

#include <cstdint>

using namespace tessaly::device;
using namespace tessaly::settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    ChunkSizes chunks(input.byte());

    const bool invertX = (flags & 1) != 0;
    const bool invertY = (flags & 2) != 0;
    const unsigned joystickId = DeviceSettings{}.JoystickId;
    ControllerState state;

    const std::string_view bytes = input.rest();
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = chunks.next(bytes.size() - at);
        // As the device commits a read: decoded apart, then the fields written.
        ControllerState decoded = state;
        const ControllerChanges changes =
            decode({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), length}, decoded);
        at += length;

        // The decoder wrote no field it did not report.
        FUZZ_CHECK(changes.axisX || decoded.axisX == state.axisX);
        FUZZ_CHECK(changes.axisY || decoded.axisY == state.axisY);
        FUZZ_CHECK(changes.buttons < 64);
        for (std::size_t i = 0; i < state.buttons.size(); ++i)
            FUZZ_CHECK(((changes.buttons >> i) & 1) != 0 || decoded.buttons[i] == state.buttons[i]);
        applyChanges(decoded, changes, state);

        std::int32_t x = state.axisX;
        std::int32_t y = state.axisY;
        // A frame carries a signed byte, a text line -100 to 100 scaled to 127.
        FUZZ_CHECK(x >= -128 && x <= 127);
        FUZZ_CHECK(y >= -128 && y <= 127);
        if (invertX) x = -x;
        if (invertY) y = -y;
        const VJoyPositionReport report = makePositionReport(joystickId, x, y, state.buttons);
        FUZZ_CHECK(report.axisX >= 0 && report.axisX <= 32768);
        FUZZ_CHECK(report.axisY >= 0 && report.axisY <= 32768);
        FUZZ_CHECK(report.buttons < 64);
    }
    return 0;
}
