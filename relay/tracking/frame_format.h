// The text units of tracking frames: cutting a frame into lines, reading the
// body entries of a "6d" record, and the number forms the relay writes.
// Everything reads views into the received bytes and writes by appending to a
// caller's buffer, so that a frame costs one pass and no allocation.
// Pure text processing; never depends on sockets, threads or the platform.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/setup/text_helpers.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace skerrit::tracking {

using controller::ControllerRecord;
using setup::atoiValue;

// Pose of a body that the frame does not contain.
inline constexpr std::string_view kEmptyPose = "[0 0 0][0 0 0 0 0 0 0 0 0]";

// The position of `c` in `text` at or after `from`, or npos. Body entries
// make many short stretches (a hostile "[[[[" line makes them empty), so the
// first bytes are looked at here before the library's long search starts.
inline std::size_t findChar(std::string_view text, char c, std::size_t from) {
    const std::size_t size = text.size();
    const std::size_t shortEnd = from + 16 < size ? from + 16 : size;
    for (std::size_t i = from; i < shortEnd; ++i) {
        if (text[i] == c) return i;
    }
    if (shortEnd == size) return std::string_view::npos;
    const void* found = std::memchr(text.data() + shortEnd, c, size - shortEnd);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// The frame text of a datagram: its bytes up to the first zero byte.
std::string_view frameText(std::string_view datagram);

// How many whole copies of the `unit` bytes that end at `at` follow from `at`
// on, each byte for byte the same. Hostile frames repeat one line or one body
// entry thousands of times; a copy reads as the first did, so it need not be
// read again. Ordinary neighbours differ in one of four bytes looked at here.
std::size_t countCopies(std::string_view text, std::size_t at, std::size_t unit);
inline std::size_t copiesAfter(std::string_view text, std::size_t at, std::size_t unit) {
    if (unit == 0 || at < unit || text.size() - at < unit) return 0;
    const char* next = text.data() + at;
    const char* first = next - unit;
    // The second byte, a body id's first digit or a record's count, first.
    if (unit > 1 && next[1] != first[1]) return 0;
    if (next[0] != first[0] || next[unit / 2] != first[unit / 2] || next[unit - 1] != first[unit - 1]) return 0;
    return countCopies(text, at, unit);
}

// Walks the lines of a frame, cut at line feeds; one trailing carriage return
// is removed from each line. Lines that are then empty or one carriage return
// are dropped by the relay and not given: a run of them is passed over in
// one scan.
class FrameLines {
public:
    explicit FrameLines(std::string_view frame) : frame_(frame) {}
    // The next line that is not dropped, false after the last one.
    bool next(std::string_view& line);
    // Where the text after the last line given (and its line feed) starts.
    std::size_t position() const { return at_; }
    // Passes over `bytes` more bytes: whole lines the caller has handled.
    void skip(std::size_t bytes) { at_ += bytes; }
    // Goes on from `position`, a line start.
    void moveTo(std::size_t position) { at_ = position; }

private:
    std::string_view frame_;
    std::size_t at_ = 0;
};

// Appends the lines of `text` from the line start `from` on that go out as
// received but for their line end, which becomes CR LF, and stops at the
// first line the relay must look at itself: one that may be dropped (it
// starts with a carriage return or a line feed) or one whose identifier may
// be "6d", "6dcal", "6df" or "6dmt", except a short "6d" record without body
// entries, which goes out unchanged too. Gives where that line starts, the
// end of the text when there is none. Eight bytes are looked at at a time,
// so that thousands of short lines cost about what a few long ones do.
std::size_t appendPlainLines(std::string& out, std::string_view text, std::size_t from);

// The first line start at or after the line start `from` whose first byte
// is `c`, the end of the text when there is none. Eight bytes at a time.
std::size_t nextLineStartingWith(std::string_view text, std::size_t from, char c);

// True when the record identifier of `line` (its text up to the first blank)
// is exactly `identifier`.
// Inline: every line is asked this once or twice.
inline bool hasIdentifier(std::string_view line, std::string_view identifier) {
    const std::size_t n = identifier.size();
    if (line.size() < n || (line.size() > n && line[n] != ' ')) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (line[i] != identifier[i]) return false;
    }
    return true;
}

// One body entry of a "6d" line. The views point into the line.
struct BodyEntry {
    std::int32_t id = 0;        // counted from 0
    std::string_view poseHead;  // the pose text without its final "]"
};

// Appends the pose text of `entry`: "[" position "][" rotation "]".
void appendPose(std::string& out, const BodyEntry& entry);

// Which of the eight bytes of `word` (read little-endian) equal `c`: the
// top bit of each such byte set, no other bit (exact, no false matches).
inline std::uint64_t bytesEqual(std::uint64_t word, char c) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The "[" among the (at most eight) bytes of `text` from `at` on: byte i's
// top bit set when it is one, as bytesEqual gives.
inline std::uint64_t bracketBits(std::string_view text, std::size_t at) {
    const std::size_t n = text.size() - at < 8 ? text.size() - at : 8;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        // A copy of a fixed eight bytes is one load; one of `n` bytes would
        // be a call to the library, once per eight bytes of entries.
        if (n == 8)
            std::memcpy(&word, text.data() + at, 8);
        else
            std::memcpy(&word, text.data() + at, n);
        return bytesEqual(word, '[');
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[at + i] == '[') bits |= std::uint64_t{0x80} << (8 * i);
    }
    return bits;
}

// Walks the body entries of a "6d" line in order, each "[" looked at once,
// found eight bytes at a time. An entry cut short at the end of the line
// (its position or rotation group missing) is not given.
// Defined inline below: the rewriter calls it once per entry.
class BodyEntries {
public:
    explicit BodyEntries(std::string_view line) : line_(line), at_(line.find('[')) {
        if (at_ != std::string_view::npos) seek(at_ + 1);
    }
    bool next(BodyEntry& entry) {
        if (!nextId(entry.id)) return false;
        entry.poseHead = poseHead();
        return true;
    }
    // The id of the next entry, false after the last one. Its pose is read
    // only when asked for: most entries are not wanted.
    bool nextId(std::int32_t& id);
    // The pose text, without its final "]", of the entry last given.
    std::string_view poseHead() const { return poseHeadAt(place()); }
    // Where the entry last given lies, to read its pose later.
    struct Place {
        std::size_t position = 0;   // the "[" of its position group
        std::size_t rotation = 0;   // the "[" of its rotation group
        std::size_t following = 0;  // the next "[", npos at the end of the line
    };
    Place place() const { return {position_, rotation_, following_}; }
    std::string_view poseHeadAt(const Place& place) const;
    // Passes over the entries that repeat the last one given byte for byte,
    // all but the last of them: that one ends the run, and its rotation may
    // run on into what follows, so it is read as usual.
    void skipCopies();

private:
    // The next "[" after those already given, npos when there is none.
    std::size_t nextBracket() {
        if (pending_ == 0) {
            base_ += 8;
            if (base_ >= line_.size()) return std::string_view::npos;
            pending_ = bracketBits(line_, base_);
            // A longer stretch, the numbers of a pose: the library's search.
            if (pending_ == 0) {
                const void* found = std::memchr(line_.data() + base_, '[', line_.size() - base_);
                if (found == nullptr) return std::string_view::npos;
                seek(static_cast<std::size_t>(static_cast<const char*>(found) - line_.data()));
            }
        }
        const std::size_t at = base_ + static_cast<std::size_t>(std::countr_zero(pending_)) / 8;
        pending_ &= pending_ - 1;
        return at;
    }
    // The next "[" given is the first one at or after `from`.
    void seek(std::size_t from) {
        base_ = from;
        pending_ = from < line_.size() ? bracketBits(line_, from) : 0;
    }

    std::string_view line_;
    std::size_t at_;  // the "[" that opens the next entry's id group
    // The "[" of the position and rotation groups of the last entry given,
    // and the one after them (npos at the end of the line).
    std::size_t position_ = 0;
    std::size_t rotation_ = 0;
    std::size_t following_ = 0;
    std::size_t start_ = 0;  // the "[" that opened the last entry given
    std::size_t base_ = 0;   // where the bytes of `pending_` start
    std::uint64_t pending_ = 0;
};

inline bool BodyEntries::nextId(std::int32_t& id) {
    // An entry is three pieces of the line cut at "[": id, position, rotation.
    // `at_` opens the id piece; the next two "[" open the other two.
    constexpr std::size_t npos = std::string_view::npos;
    if (at_ == npos) return false;
    position_ = nextBracket();
    rotation_ = position_ == npos ? npos : nextBracket();
    if (rotation_ == npos) {
        at_ = npos;
        return false;
    }
    following_ = nextBracket();
    // Nearly every id is one digit followed by a blank or a "]".
    // (Both bytes lie before the rotation's "[": with an id of one byte the
    // second is the position's "[", no digit either.)
    const unsigned first = static_cast<unsigned char>(line_[at_ + 1]) - unsigned{'0'};
    const unsigned second = static_cast<unsigned char>(line_[at_ + 2]) - unsigned{'0'};
    if (first < 10 && second >= 10) {
        id = static_cast<std::int32_t>(first);
    } else {
        const std::string_view idPiece = line_.substr(at_ + 1, position_ - at_ - 1);
        id = atoiValue(idPiece.substr(0, findChar(idPiece, ' ', 0)));
    }
    start_ = at_;
    at_ = following_;
    return true;
}

inline std::string_view BodyEntries::poseHeadAt(const Place& place) const {
    // The rotation is copied up to its first "]"; the pose then gets its own "]".
    const std::size_t rotationEnd = place.following == std::string_view::npos ? line_.size() : place.following;
    const std::string_view rotationPiece = line_.substr(place.rotation + 1, rotationEnd - place.rotation - 1);
    const std::size_t close = findChar(rotationPiece, ']', 0);
    const std::size_t rotationLength = close == std::string_view::npos ? rotationPiece.size() : close;
    return line_.substr(place.position, place.rotation + 1 + rotationLength - place.position);
}

inline void BodyEntries::skipCopies() {
    // The last entry with what follows it up to the next entry's "[".
    if (at_ == std::string_view::npos) return;
    const std::size_t unit = at_ - start_;
    const std::size_t copies = copiesAfter(line_, at_, unit);
    if (copies > 1) {
        at_ += (copies - 1) * unit;
        seek(at_ + 1);
    }
}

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

}  // namespace skerrit::tracking
