// Tracking frame text units: see frame_format.h.
#include "relay/tracking/frame_format.h"

#include "relay/setup/text_helpers.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace skerrit::tracking {

std::string_view frameText(std::string_view datagram) {
    const void* zero = std::memchr(datagram.data(), '\0', datagram.size());
    return zero == nullptr ? datagram : datagram.substr(0, static_cast<const char*>(zero) - datagram.data());
}

std::size_t countCopies(std::string_view text, std::size_t at, std::size_t unit) {
    // The text is periodic from at - unit on while every block equals the
    // one a unit before it: blocks doubling, then halving back to one unit.
    const char* base = text.data() + at;
    const std::size_t room = text.size() - at;
    std::size_t matched = 0;
    std::size_t block = unit;
    while (matched + block <= room && std::memcmp(base + matched, base + matched - unit, block) == 0) {
        matched += block;
        block *= 2;
    }
    while (block > unit) {
        block /= 2;
        if (matched + block <= room && std::memcmp(base + matched, base + matched - unit, block) == 0) matched += block;
    }
    return matched / unit;
}

namespace {

// Which bytes of the eight in `word` equal `c`: the top bit of each such
// byte set, no other bit (exact, no false matches).
std::uint64_t bytesEqual(std::uint64_t word, char c) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// How far the state of a run of dropped lines (`lineStart`, and the
// carriage returns since it) gets eight bytes at a time: a word of carriage
// returns and line feeds alone in which no line holds three carriage returns.
// Stops at the first word that needs the byte-wise look.
std::size_t skipDroppedWords(std::string_view text, std::size_t at, std::size_t& lineStart, std::size_t& returns) {
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    constexpr std::uint64_t kLineFeeds = 0x0a0a0a0a0a0a0a0aull;
    constexpr std::uint64_t kLineEnds = 0x0a0d0a0d0a0d0a0dull;  // "\r\n\r\n..." read little-endian
    while (text.size() - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // Line feeds alone, or CR LF pairs: the common runs, looked at first.
        if ((word == kLineFeeds && returns <= 2) || (word == kLineEnds && returns <= 1)) {
            lineStart = at + 8;
            returns = 0;
            at += 8;
            continue;
        }
        const std::uint64_t cr = bytesEqual(word, '\r');
        const std::uint64_t lf = bytesEqual(word, '\n');
        // Byte k of the text is byte k of the number on a little-endian machine.
        if ((cr | lf) != kTops || lf == 0 || (cr & (cr << 8) & (cr << 16)) != 0) break;
        const std::size_t firstFeed = static_cast<std::size_t>(std::countr_zero(lf)) / 8;
        if (returns + firstFeed > 2) break;
        const std::size_t lastFeed = static_cast<std::size_t>(63 - std::countl_zero(lf)) / 8;
        lineStart = at + lastFeed + 1;
        returns = 7 - lastFeed;
        at += 8;
    }
    return at;
}

// From a line start: where the first line that is not dropped starts, the
// end of the text when there is none. A line is dropped when it holds
// nothing but at most two carriage returns (one is removed, one is dropped).
std::size_t skipDroppedLines(std::string_view text, std::size_t from) {
    std::size_t lineStart = from;
    std::size_t returns = 0;
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) i = skipDroppedWords(text, i, lineStart, returns);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            ++returns;
        } else if (c != '\n' || returns > 2) {
            return lineStart;
        } else {
            returns = 0;
            lineStart = i + 1;
        }
    }
    // The last line has no line feed.
    return returns > 2 ? lineStart : text.size();
}

}  // namespace

bool FrameLines::next(std::string_view& line) {
    // Like cutting at every line feed after appending one: a frame ending
    // with a line feed gives a last, empty line, which is dropped.
    // Most lines start with a letter or digit: no dropped line to pass over.
    if (at_ >= frame_.size() || frame_[at_] == '\r' || frame_[at_] == '\n') at_ = skipDroppedLines(frame_, at_);
    if (at_ >= frame_.size()) return false;
    const std::size_t end = findChar(frame_, '\n', at_);
    if (end == std::string_view::npos) {
        line = frame_.substr(at_);
        at_ = frame_.size();
    } else {
        line = frame_.substr(at_, end - at_);
        at_ = end + 1;
    }
    if (line.back() == '\r') line.remove_suffix(1);
    return true;
}

void appendPose(std::string& out, const BodyEntry& entry) {
    out.append(entry.poseHead);
    out.push_back(']');
}

std::int32_t readBodyCount(std::string_view line, std::size_t firstBracket) {
    // From the fourth character up to, not including, the one before "[".
    if (firstBracket <= 4 || firstBracket > line.size()) return 0;
    return atoiValue(line.substr(3, firstBracket - 4));
}

int buttonMask(const ControllerRecord& record) {
    int mask = 0;
    for (std::size_t k = 0; k < record.keys.size(); ++k) {
        if (record.keys[k].load(std::memory_order_relaxed)) mask |= 1 << k;
    }
    return mask;
}

void appendDecimal(std::string& out, std::int64_t value) {
    // Ids, counts and masks are nearly always one digit.
    if (value >= 0 && value < 10) {
        out.push_back(static_cast<char>('0' + value));
        return;
    }
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendAxisText(std::string& out, std::int32_t raw) {
    // Exact in integers: the hundredths are the raw value's last two digits.
    // The point is "." whatever the locale.
    const std::int64_t value = raw;
    const std::int64_t magnitude = value < 0 ? -value : value;
    if (value < 0) out.push_back('-');
    appendDecimal(out, magnitude / 100);
    const char hundredths[3] = {'.', static_cast<char>('0' + magnitude % 100 / 10),
                                static_cast<char>('0' + magnitude % 10)};
    out.append(hundredths, sizeof hundredths);
}

std::string axisText(std::int32_t raw) {
    std::string text;
    appendAxisText(text, raw);
    return text;
}

}  // namespace skerrit::tracking
