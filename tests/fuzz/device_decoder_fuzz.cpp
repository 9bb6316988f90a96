// The controller decoder of tessaly: binary frames and text lines from a
// serial port or UDP, each read decoded by itself, then the report mapping.
// Control bytes: the axis inversions and how the rest is cut into reads.
#include "fuzz_input.h"

#include "device/hid_simulator.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    ChunkSizes chunks(input.byte());

    DeviceSettings settings;
    settings.InvertXAxis = (flags & 1) != 0;
    settings.InvertYAxis = (flags & 2) != 0;
    HIDSimulator device(settings);

    const std::string_view bytes = input.rest();
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = chunks.next(bytes.size() - at);
        device.decodeBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), length);
        at += length;

        std::int32_t x;
        std::int32_t y;
        std::array<bool, 6> keys;
        {
            std::lock_guard lock(device.stateMutex);
            x = device.axisX;
            y = device.axisY;
            keys = device.buttons;
        }
        // A frame carries a signed byte, a text line -100 to 100 scaled to 127.
        FUZZ_CHECK(x >= -128 && x <= 127);
        FUZZ_CHECK(y >= -128 && y <= 127);
        if (device.InvertXAxis)
            x = -x;
        if (device.InvertYAxis)
            y = -y;
        const VJoyPositionReport report = makePositionReport(device.JoystickId, x, y, keys);
        FUZZ_CHECK(report.axisX >= 0 && report.axisX <= 32768);
        FUZZ_CHECK(report.axisY >= 0 && report.axisY <= 32768);
        FUZZ_CHECK(report.buttons < 64);
    }
    return 0;
}
