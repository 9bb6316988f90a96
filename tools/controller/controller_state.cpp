// Line texts and binary frames of the simulated controller.
#include "tools/controller/controller_state.h"

#include <cstdio>

#include "tools/common/numbers.h"

namespace tools {

// Builds the text a key event is sent as, for example keyLine(3, true) gives "Key3 Pressed";
// applyLine reads this form back.
std::string keyLine(int key, bool pressed) {
    return "Key" + std::to_string(key) + (pressed ? " Pressed" : " Released");
}

std::string axisLine(char axis, int value) { return std::string("Joystick_") + axis + " " + std::to_string(value); }

// Splits at the first blank and compares the rest exactly, so a second blank or a trailing blank
// makes the line unknown and the state is left unchanged.
bool applyLine(ControllerState& state, std::string_view line) {
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const auto name = line.substr(0, blank);
    const auto word = line.substr(blank + 1);
    if (name.size() == 4 && name.substr(0, 3) == "Key" && name[3] >= '1' && name[3] <= '6') {
        if (word != "Pressed" && word != "Released") return false;
        // Maps the digit '1'..'6' to index 0..5, so "Key1 Pressed" sets keys[0].
        state.keys[static_cast<std::size_t>(name[3] - '1')] = word == "Pressed";
        return true;
    }
    if (name == "Joystick_X" || name == "Joystick_Y") {
        // A value outside -100..100 is rejected rather than clamped, and the state keeps its old
        // value.
        const auto v = parseInteger(word, -100, 100);
        if (!v) return false;
        (name == "Joystick_X" ? state.x : state.y) = static_cast<int>(*v);
        return true;
    }
    return false;
}

std::array<std::uint8_t, 5> binaryFrame(const ControllerState& state) {
    // Integer division truncates toward zero: 100 gives 127, -100 gives -127, -35 gives -4445/100
    // = -44. The value then goes out as its two's-complement byte.
    auto scale = [](int v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(v * 127 / 100)); };
    std::uint8_t bits = 0;
    for (std::size_t k = 0; k < 6; ++k)
        if (state.keys[k]) bits = static_cast<std::uint8_t>(bits | (1u << k));
    std::array<std::uint8_t, 5> f{0xAA, scale(state.x), scale(state.y), bits, 0};
    // The check byte makes the XOR of all five bytes zero.
    f[4] = static_cast<std::uint8_t>(f[0] ^ f[1] ^ f[2] ^ f[3]);
    return f;
}

std::string describeState(const ControllerState& state) {
    std::string keys;
    for (std::size_t k = 0; k < 6; ++k) keys += state.keys[k] ? static_cast<char>('1' + k) : '.';
    char text[64];
    std::snprintf(text, sizeof text, "keys %s  X %4d  Y %4d", keys.c_str(), state.x, state.y);
    return text;
}

}  // namespace tools
