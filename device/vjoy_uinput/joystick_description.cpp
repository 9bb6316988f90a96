// The uinput joystick description (see joystick_description.h).
// Must never depend on the device runtime.
#include "device/vjoy_uinput/joystick_description.h"

#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <linux/input.h>

#include "device/vjoy_uinput/report_events.h"

namespace tessaly::device {

// An empty program name falls back to "vJoy", so id 3 becomes "vJoy vJoy 3".
std::string joystickName(const std::string& program, unsigned id) {
    return (program.empty() ? std::string("vJoy") : program) + " vJoy " + std::to_string(id);
}

libevdev* describeJoystick(const std::string& program, unsigned id) {
    libevdev* description = libevdev_new();
    if (description == nullptr) return nullptr;
    libevdev_set_name(description, joystickName(program, id).c_str());
    libevdev_set_id_bustype(description, BUS_VIRTUAL);
    // Vendor and product are fixed numbers. The version field carries the id, so each id differs
    // in its identity as well as its name.
    libevdev_set_id_vendor(description, 0x1234);
    libevdev_set_id_product(description, 0xBEAD);
    libevdev_set_id_version(description, static_cast<int>(id));

    // Both axes share one range, 0 to 32768, and start at the centre, 16384.
    input_absinfo axis{};
    axis.minimum = UINPUT_AXIS_MIN;
    axis.maximum = UINPUT_AXIS_MAX;
    axis.value = UINPUT_AXIS_CENTRE;
    libevdev_enable_event_type(description, EV_ABS);
    libevdev_enable_event_code(description, EV_ABS, ABS_X, &axis);
    libevdev_enable_event_code(description, EV_ABS, ABS_Y, &axis);
    libevdev_enable_event_type(description, EV_KEY);
    // Button codes take no extra data, hence nullptr. They are enabled in the same order that
    // eventsForReport maps mask bits to them.
    for (unsigned code : uinputButtonCodes()) libevdev_enable_event_code(description, EV_KEY, code, nullptr);
    return description;
}

}  // namespace tessaly::device
