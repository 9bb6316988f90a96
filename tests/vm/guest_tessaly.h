// The real tessaly in the guest: its environment kept inside a test's own
// folder (offscreen Qt, settings under <folder>/config), the settings of one
// serial device, and whether a key the controller sends reaches its joystick.
#pragma once

#include <map>
#include <string>

#include "tests/shell/qt/qt_test_support.h"
#include "tests/vm/vm_support.h"

using namespace tessaly::shell;

namespace vmtest {

// Settings of one serial device, Pad, on joystick 1, at 115200 baud.
inline std::string padSettings(const std::string& port) {
    return "[General]\nVersion=1.0\nDeviceCount=1\n"
           "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
           port +
           "\nBaudRate=115200\n"
           "UdpPort=5000\nJoystickId=1\nInvertXAxis=0\nInvertYAxis=0\n";
}

inline void writeTessalySettings(const qttest::TempDir& dir, const std::string& text) {
    qttest::writeFile(dir / "config" / "Tessaly" / "config.ini", text);
}

inline std::map<std::string, std::string> tessalyEnvironment(const qttest::TempDir& dir) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", (dir / "run").string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()},
            {"HOME", dir.path().string()}};
}

// Sends line until the joystick of this name shows the key code pressed
// (the device may still be starting); false when it never does.
inline bool keyReaches(const Controller& controller, const std::string& joystick, unsigned code,
                       const std::string& line) {
    EvdevReader evdev(findInputDevice(joystick).value_or(InputNodes{}).event);
    return waitFor([&] {
        controller.send(line);
        return waitFor([&] { return evdev.value(EV_KEY, code) == 1; }, 500);
    });
}

}  // namespace vmtest
