// The text units of tracking frames: cutting a frame into lines, reading the
// body entries of a "6d" record, and the number forms the relay writes.
// Everything reads views into the received bytes and writes by appending to a
// caller's buffer, so that a frame costs one pass and no allocation.
// Pure text processing; never depends on sockets, threads or the platform.
#pragma once

#include "controller_record.h"

#include <cstdint>
#include <string>
#include <string_view>

// Pose of a body that the frame does not contain.
inline constexpr std::string_view kEmptyPose = "[0 0 0][0 0 0 0 0 0 0 0 0]";

// The frame text of a datagram: its bytes up to the first zero byte.
std::string_view frameText(std::string_view datagram);

// Walks the lines of a frame, cut at line feeds; one trailing carriage return
// is removed from each line. Empty lines are given too (the caller drops them).
class FrameLines {
public:
    explicit FrameLines(std::string_view frame) : rest_(frame) {}
    // The next line, false after the last one.
    bool next(std::string_view& line);

private:
    std::string_view rest_;
    bool done_ = false;
};

// True when the record identifier of `line` (its text up to the first blank)
// is exactly `identifier`.
bool hasIdentifier(std::string_view line, std::string_view identifier);

// One body entry of a "6d" line. The views point into the line.
struct BodyEntry {
    std::int32_t id = 0;        // counted from 0
    std::string_view poseHead;  // the pose text without its final "]"
};

// Appends the pose text of `entry`: "[" position "][" rotation "]".
void appendPose(std::string& out, const BodyEntry& entry);

// Walks the body entries of a "6d" line in order, each "[" looked at once.
// An entry cut short at the end of the line (its position or rotation group
// missing) is not given.
class BodyEntries {
public:
    explicit BodyEntries(std::string_view line) : line_(line), at_(line.find('[')) {}
    bool next(BodyEntry& entry);

private:
    std::string_view line_;
    std::size_t at_;  // the "[" that opens the next entry's id group
};

// The count of a "6d" line: the number between "6d " and the character just
// before the first "[". `firstBracket` is the position of that "[".
std::int32_t readBodyCount(std::string_view line, std::size_t firstBracket);

// Key mask of a controller: Key1 is worth 1 ... Key6 32.
int buttonMask(const ControllerRecord& record);

// Appends a decimal integer: a minus sign when negative, no leading zeros.
void appendDecimal(std::string& out, std::int64_t value);

// Appends a raw joystick value divided by 100 with two digits after the point.
void appendAxisText(std::string& out, std::int32_t raw);

// The same as a text of its own.
std::string axisText(std::int32_t raw);
