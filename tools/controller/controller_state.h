// The simulated controller's state and the bytes it sends: text lines such as
// "Key3 Pressed" and "Joystick_X -35", or 5-byte binary frames. Pure; depends
// on the standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct ControllerState {
    std::array<bool, 6> keys{};  // keys[0] is Key1
    int x = 0;                   // -100 .. 100, as the text lines carry it
    int y = 0;
};

// "Key<n> Pressed" / "Key<n> Released" for key n = 1..6, without line end.
std::string keyLine(int key, bool pressed);
// "Joystick_X <v>" or "Joystick_Y <v>", without line end.
std::string axisLine(char axis, int value);

// Applies one well-formed line to the state; false (state unchanged) for any
// line that is not a key or joystick event. Used to keep the binary frame and
// the interactive display in step with scripted lines.
bool applyLine(ControllerState& state, std::string_view line);

// The 5-byte frame: 0xAA, X, Y, key bits, XOR check. The text range -100..100
// is scaled to -127..127 so that a full deflection reads the same either way.
std::array<std::uint8_t, 5> binaryFrame(const ControllerState& state);

// One-line readable summary, e.g. "keys 1 3     X  -35 Y   50".
std::string describeState(const ControllerState& state);

}  // namespace tools
