// The description of one virtual joystick handed to uinput: its name (the
// program and the id), ids, the X and Y axes (0 to 32768) and six buttons.
// Apart from the creation so it can be checked without /dev/uinput.
// Must never depend on the device runtime.
#pragma once

#include <string>

struct libevdev;

namespace tessaly::device {

// The input device's name for a program and a joystick id: "<program> vJoy <id>".
std::string joystickName(const std::string& program, unsigned id);

// A new libevdev description (free with libevdev_free); nullptr without memory.
libevdev* describeJoystick(const std::string& program, unsigned id);

}  // namespace tessaly::device
