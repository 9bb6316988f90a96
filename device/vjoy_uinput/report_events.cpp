// Position report to uinput events (see report_events.h).
// Must never depend on libevdev or the device runtime.
#include "device/vjoy_uinput/report_events.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace tessaly::device {

// The position in this array is the button number minus one. eventsForReport maps bit i to entry
// i, so reordering the array changes which key a bit presses.
std::array<unsigned, UINPUT_BUTTONS> uinputButtonCodes() {
    return {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE};
}

std::array<UinputEvent, 2 + UINPUT_BUTTONS + 1> eventsForReport(const VJoyPositionReport& report) {
    std::array<UinputEvent, 2 + UINPUT_BUTTONS + 1> events{};
    // Out-of-range axes are clamped, not rejected: an axisX of 40000 is sent as 32768.
    events[0] = {EV_ABS, ABS_X, std::clamp<int>(report.axisX, UINPUT_AXIS_MIN, UINPUT_AXIS_MAX)};
    events[1] = {EV_ABS, ABS_Y, std::clamp<int>(report.axisY, UINPUT_AXIS_MIN, UINPUT_AXIS_MAX)};
    const auto codes = uinputButtonCodes();
    for (int i = 0; i < UINPUT_BUTTONS; ++i) {
        // Only bits 0 to 5 are read. A mask of 0b100001 presses BTN_TRIGGER and BTN_PINKIE and
        // releases the other four.
        events[2 + i] = {EV_KEY, codes[i], static_cast<int>((report.buttons >> i) & 1u)};
    }
    // SYN_REPORT comes last so that readers take the axes and buttons above as one frame.
    events[2 + UINPUT_BUTTONS] = {EV_SYN, SYN_REPORT, 0};
    return events;
}

}  // namespace tessaly::device
