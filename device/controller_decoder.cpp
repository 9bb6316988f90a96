// The controller decoder: 5-byte binary frames and text lines, each buffer
// decoded by itself into a ControllerState; see controller_decoder.h.
// Must never depend on I/O, threads, the vJoy binding or the window.
#include "device/controller_decoder.h"

#include <limits>
#include <optional>
#include <string_view>

namespace tessaly::device {

namespace {

constexpr std::uint8_t allButtons = 0x3F;

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a base-10 integer the way strtol does: leading white space, an
// optional sign, digits up to the first non-digit. Empty when there are no
// digits or the number leaves the 32-bit signed range.
std::optional<std::int32_t> parseValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t firstDigit = i;
    std::int64_t magnitude = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!outOfRange) {
            magnitude = magnitude * 10 + (text[i] - '0');
            if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) outOfRange = true;
        }
    }
    if (i == firstDigit || outOfRange) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

ControllerChanges decode(std::span<const std::uint8_t> bytes, ControllerState& state) {
    if (bytes.size() >= FRAME_LENGTH && bytes[0] == FRAME_START) {
        ControllerChanges changes;
        const std::uint8_t check = bytes[0] ^ bytes[1] ^ bytes[2] ^ bytes[3];
        if (check != bytes[4]) {
            changes.badCheck = true;  // counted for the monitor
            return changes;           // a damaged frame is never read as text
        }
        state.axisX = static_cast<std::int8_t>(bytes[1]);
        state.axisY = static_cast<std::int8_t>(bytes[2]);
        for (std::size_t i = 0; i < state.buttons.size(); ++i) state.buttons[i] = ((bytes[3] >> i) & 1) != 0;
        changes.axisX = true;
        changes.axisY = true;
        changes.buttons = allButtons;
        return changes;
    }
    return decodeTextLines(bytes, state);
}

ControllerChanges decodeTextLines(std::span<const std::uint8_t> bytes, ControllerState& state) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ControllerChanges changes;
    // For the monitor: lines that were not blank, and those understood.
    std::uint32_t lines = 0;
    std::uint32_t understood = 0;

    const auto setAxis = [&understood](std::int32_t& axis, bool& written, std::string_view valueText) {
        const std::optional<std::int32_t> value = parseValue(valueText);
        if (!value || *value < -100 || *value > 100) return;
        axis = *value * 127 / 100;
        written = true;
        ++understood;
    };

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) ++lines;

        if (line.size() >= 4 && line.starts_with("Key")) {
            const char digit = line[3];
            if (digit < '1' || digit > '6') continue;
            const int key = digit - '1';
            if (line.find(" Pressed") != std::string_view::npos) {
                state.buttons[key] = true;
                changes.buttons = static_cast<std::uint8_t>(changes.buttons | (1u << key));
                ++understood;
            } else if (line.find(" Released") != std::string_view::npos) {
                state.buttons[key] = false;
                changes.buttons = static_cast<std::uint8_t>(changes.buttons | (1u << key));
                ++understood;
            }
            continue;
        }
        const bool isX = line.starts_with("Joystick_X");
        const bool isY = line.starts_with("Joystick_Y");
        if (!isX && !isY) continue;
        std::int32_t& axis = isX ? state.axisX : state.axisY;
        bool& written = isX ? changes.axisX : changes.axisY;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            setAxis(axis, written, line.substr(colon + 1));
        } else if (line.size() > 10) {
            // The eleventh character is the separator, whatever it is.
            setAxis(axis, written, line.substr(11));
        }
    }
    if (lines > understood) changes.ignoredLines = lines - understood;
    return changes;
}

void applyChanges(const ControllerState& decoded, ControllerChanges changes, ControllerState& state) {
    if (changes.axisX) state.axisX = decoded.axisX;
    if (changes.axisY) state.axisY = decoded.axisY;
    for (std::size_t i = 0; i < state.buttons.size(); ++i) {
        if (((changes.buttons >> i) & 1) != 0) state.buttons[i] = decoded.buttons[i];
    }
}

}  // namespace tessaly::device
