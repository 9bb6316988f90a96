// The text units of tracking frames: cutting a frame into lines, reading the
// body entries of a "6d" record, and the number forms the relay writes.
// Pure text processing; never depends on sockets, threads or the platform.
#pragma once

#include "controller_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pose of a body that the frame does not contain.
inline constexpr std::string_view kEmptyPose = "[0 0 0][0 0 0 0 0 0 0 0 0]";

// The frame text of a datagram: its bytes up to the first zero byte.
std::string_view frameText(std::string_view datagram);

// Lines of a frame, cut at line feeds; one trailing carriage return is
// removed from each non-empty line. Empty lines are kept (the caller drops them).
std::vector<std::string> cutFrameLines(std::string_view frame);

// The record identifier of a line: its text up to the first blank.
std::string recordIdentifier(std::string_view line);

struct BodyEntry {
    std::int32_t id = 0;  // counted from 0
    std::string pose;     // "[" position "][" rotation "]"
};

// The body entries of a "6d" line, in order. An entry cut short at the end of
// the line (its position or rotation group missing) is left out.
std::vector<BodyEntry> readBodyEntries(std::string_view line);

// The count of a "6d" line: the number between "6d " and the character just
// before the first "[". `firstBracket` is the position of that "[".
std::int32_t readBodyCount(std::string_view line, std::size_t firstBracket);

// Key mask of a controller: Key1 is worth 1 ... Key6 32.
int buttonMask(const ControllerRecord& record);

// A raw joystick value divided by 100 with two digits after the point.
std::string axisText(std::int32_t raw);
