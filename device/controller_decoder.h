// The controller decoder: 5-byte binary frames and text lines, each buffer
// decoded by itself into a ControllerState. Pure functions over a byte view:
// no lock, no thread, no I/O and no allocation, so the reader thread, the
// tests and the fuzz target call the same code. HIDSimulator decodes into a
// scratch state and commits the fields written under its lock, once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly::device {

// The controller's binary frame: this start byte, X, Y, key bits and an
// XOR check, five bytes in all.
inline constexpr std::uint8_t FRAME_START = 0xAA;
inline constexpr std::size_t FRAME_LENGTH = 5;

// The controller's input as last decoded: axes -128 to 127 (a frame's signed
// byte, or a text value -100 to 100 scaled to 127) and six buttons.
struct ControllerState {
    std::int32_t axisX = 0;
    std::int32_t axisY = 0;
    std::array<bool, 6> buttons{};
};

// Which fields of the state a buffer wrote. A written field may hold the
// value it had before ("Key1 Pressed" twice is two writes).
struct ControllerChanges {
    bool axisX = false;
    bool axisY = false;
    std::uint8_t buttons = 0;  // bit i: button i + 1 was written
    // Not fields: what the monitor counts. A binary frame whose check byte
    // was wrong; non-blank text lines that wrote nothing.
    bool badCheck = false;
    std::uint32_t ignoredLines = 0;

    bool any() const { return axisX || axisY || buttons != 0; }
};

// Decodes one buffer (a read or a datagram) into `state`: a whole frame when
// it starts with the frame's start byte and holds five bytes or more (a frame
// whose check byte is wrong writes nothing and is never read as text),
// otherwise text lines. Only `bytes` is looked at.
ControllerChanges decode(std::span<const std::uint8_t> bytes, ControllerState& state);

// The text-line part of decode: "KeyN Pressed/Released" and
// "Joystick_X/Joystick_Y" lines; other lines are skipped.
ControllerChanges decodeTextLines(std::span<const std::uint8_t> bytes, ControllerState& state);

// Copies the fields `changes` names from `decoded` into `state`.
void applyChanges(const ControllerState& decoded, ControllerChanges changes, ControllerState& state);

}  // namespace tessaly::device
