// The controller decoder of HIDSimulator: 5-byte binary frames and text
// lines, each buffer decoded by itself into the controller state.
// Must never depend on I/O, the vJoy binding or the window.
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

#include "device/hid_simulator.h"

namespace {

constexpr std::uint8_t frameStart = 0xAA;
constexpr std::size_t frameLength = 5;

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

bool HIDSimulator::decodeBuffer(const std::uint8_t* bytes, std::size_t length) {
    if (length >= frameLength && bytes[0] == frameStart) {
        const std::uint8_t check = bytes[0] ^ bytes[1] ^ bytes[2] ^ bytes[3];
        if (check != bytes[4]) {
            badCheckFrames_.fetch_add(1, std::memory_order_relaxed);  // for the monitor
            return false;  // a damaged frame is never read as text
        }
        std::lock_guard lock(stateMutex);
        axisX = static_cast<std::int8_t>(bytes[1]);
        axisY = static_cast<std::int8_t>(bytes[2]);
        for (int i = 0; i < 6; ++i) buttons[i] = ((bytes[3] >> i) & 1) != 0;
        return true;
    }
    return decodeTextLines(bytes, length);
}

bool HIDSimulator::decodeTextLines(const std::uint8_t* bytes, std::size_t length) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), length);
    bool changed = false;
    // For the monitor: lines that were not blank, and those understood.
    std::uint64_t lines = 0;
    std::uint64_t understood = 0;

    const auto setAxis = [&](std::int32_t& axis, std::string_view valueText) {
        const std::optional<std::int32_t> value = parseValue(valueText);
        if (!value || *value < -100 || *value > 100) return;
        std::lock_guard lock(stateMutex);
        axis = *value * 127 / 100;
        changed = true;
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
            std::lock_guard lock(stateMutex);
            if (line.find(" Pressed") != std::string_view::npos) {
                buttons[key] = true;
                changed = true;
                ++understood;
            } else if (line.find(" Released") != std::string_view::npos) {
                buttons[key] = false;
                changed = true;
                ++understood;
            }
            continue;
        }
        const bool isX = line.starts_with("Joystick_X");
        const bool isY = line.starts_with("Joystick_Y");
        if (!isX && !isY) continue;
        std::int32_t& axis = isX ? axisX : axisY;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            setAxis(axis, line.substr(colon + 1));
        } else if (line.size() > 10) {
            // The eleventh character is the separator, whatever it is.
            setAxis(axis, line.substr(11));
        }
    }
    if (lines > understood) ignoredLines_.fetch_add(lines - understood, std::memory_order_relaxed);
    return changed;
}
