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

// How far a "6d" record is looked into for a "[" before it is left to the
// line-wise look.
constexpr std::size_t kShortRecord = 16;

// Whether the line at `start`, which begins with "6", goes out as received:
// any identifier but "6d", "6dcal", "6df" and "6dmt", and a "6d" record that
// ends within its first bytes without a "[".
bool plainSixLineByBytes(std::string_view text, std::size_t start) {
    const std::size_t left = text.size() - start;
    if (left < 2 || text[start + 1] != 'd') return true;
    if (left == 2) return false;
    // Whether the identifier ends after `length` bytes: a blank, a line end
    // or the end of the text follows (a carriage return may be removed).
    const auto endsAfter = [&](std::size_t length) {
        return left == length || text[start + length] == ' ' || text[start + length] == '\r' ||
               text[start + length] == '\n';
    };
    const auto spells = [&](std::string_view identifier) {
        return left >= identifier.size() && text.substr(start, identifier.size()) == identifier &&
               endsAfter(identifier.size());
    };
    const char third = text[start + 2];
    if (third != ' ') return third != '\r' && third != '\n' && !spells("6dcal") && !spells("6df") && !spells("6dmt");
    const std::size_t end = left < kShortRecord ? left : kShortRecord;
    for (std::size_t i = 3; i < end; ++i) {
        const char c = text[start + i];
        if (c == '\n') return true;
        if (c == '[') return false;
    }
    return end == left;
}

// The same, inline: most such lines are decided by their first eight bytes.
inline bool plainSixLine(std::string_view text, std::size_t start) {
    if constexpr (std::endian::native == std::endian::little) {
        if (text.size() - start >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + start, 8);
            constexpr std::uint64_t kSixD = 0x6436;         // "6d"
            constexpr std::uint64_t kSixDBlank = 0x206436;  // "6d "
            if ((word & 0xffff) != kSixD) return true;
            const std::uint64_t feeds = bytesEqual(word, '\n');
            if ((word & 0xffffff) == kSixDBlank && feeds != 0)
                return (bytesEqual(word, '[') & ((feeds & (~feeds + 1)) - 1)) == 0;
        }
    }
    return plainSixLineByBytes(text, start);
}

// Whether a line starting at `start` is sent as received (but its line end).
bool plainLineStart(std::string_view text, std::size_t start) {
    const char c = text[start];
    return c != '\r' && c != '\n' && (c != '6' || plainSixLine(text, start));
}

// The output buffer of a run of plain lines, written through a pointer: it
// grows ahead in steps, and takes its true length when the run ends.
class RunOutput {
public:
    explicit RunOutput(std::string& out) : out_(out), at_(out.size()) {}
    ~RunOutput() { out_.resize(at_); }
    // Room for at least `bytes` more bytes at `here()`.
    void reserve(std::size_t bytes) {
        if (at_ + bytes > out_.size()) out_.resize(at_ + bytes + kStep);
    }
    void append(const char* bytes, std::size_t length) {
        out_.resize(at_);
        out_.append(bytes, length);
        at_ += length;
    }
    char* here() { return out_.data() + at_; }
    char* limit() { return out_.data() + out_.size(); }
    void moveTo(const char* here) { at_ = static_cast<std::size_t>(here - out_.data()); }
    void put(char c) { out_[at_++] = c; }

private:
    static constexpr std::size_t kStep = 1024;
    std::string& out_;
    std::size_t at_;
};

// The top bit of each zero byte of `word`, no other bit: as bytesEqual
// gives for the bytes that match.
inline std::uint64_t zeroBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Whether `word` holds a zero byte. Cheaper than zeroBytes: a borrow may
// mark a byte above a zero one too, which does not change whether there is one.
inline bool hasZeroByte(std::uint64_t word) {
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

// Whether every line of `records` (first bytes among the eight of a word at
// `at`, whose line feeds `feeds` marks) is a "6d" record that ends, without
// a "[", within the sixteen bytes from `at`: a run of short records without
// entries, looked at at once. Each byte is compared once: the "d" and the
// blank of all records in one step, the "[" of both words in another.
bool shortEmptyRecords(std::string_view text, std::size_t at, std::uint64_t records, std::uint64_t feeds) {
    if (text.size() - at < 16) return false;
    std::uint64_t word, second, third, next;
    std::memcpy(&word, text.data() + at, 8);
    std::memcpy(&second, text.data() + at + 1, 8);
    std::memcpy(&third, text.data() + at + 2, 8);
    std::memcpy(&next, text.data() + at + 8, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t spelled = (second ^ (kOnes * 'd')) | (third ^ (kOnes * ' '));
    if ((records & ~zeroBytes(spelled)) != 0) return false;
    if (hasZeroByte(word ^ (kOnes * '[')) || hasZeroByte(next ^ (kOnes * '['))) return false;
    // Each record but the last ends before the next line starts.
    const unsigned last = static_cast<unsigned>(63 - std::countl_zero(records));
    return (last < 56 && (feeds >> (last + 1)) != 0) || hasZeroByte(next ^ (kOnes * '\n'));
}

// Whether the first line of `records` (as above), which ends within the
// word, is followed by copies of itself: the line-wise look passes over those
// at once, where a run would read every one.
bool copiesFollow(std::string_view text, std::size_t at, std::uint64_t records, std::uint64_t feeds) {
    const unsigned first = static_cast<unsigned>(std::countr_zero(records));
    const std::uint64_t after = first < 63 ? feeds >> (first + 1) << (first + 1) : 0;
    if (after == 0) return false;
    const std::size_t start = at + first / 8;
    const std::size_t unit = static_cast<std::size_t>(std::countr_zero(after)) / 8 + 1 - first / 8;
    if (text.size() - start < unit + 8) return false;
    std::uint64_t line, next;
    std::memcpy(&line, text.data() + start, 8);
    std::memcpy(&next, text.data() + start + unit, 8);
    return line == next && countCopies(text, start + unit, unit) >= 4;
}

// Where, among the eight bytes of a word at `at`, a line starts that the
// run must stop at; 8 when there is none. `starts` marks the first bytes of
// lines, `sixes` the "6" bytes (top bit of each byte, as bytesEqual gives).
unsigned plainBytes(std::string_view text, std::size_t at, std::uint64_t starts, std::uint64_t feeds,
                    std::uint64_t stops, std::uint64_t sixes) {
    const std::uint64_t records = starts & sixes;
    if ((starts & stops) == 0 && records == 0) return 8;
    if ((starts & stops) == 0 && shortEmptyRecords(text, at, records, feeds)) {
        // Copies worth passing over run on for many words: looking in one
        // word of four finds them soon enough, at a quarter of the cost.
        const bool looked = (at / 8 & 3) == 0;
        return looked && copiesFollow(text, at, records, feeds) ? static_cast<unsigned>(std::countr_zero(records)) / 8
                                                                : 8;
    }
    for (std::uint64_t candidates = starts & (stops | sixes); candidates != 0; candidates &= candidates - 1) {
        const unsigned byte = static_cast<unsigned>(std::countr_zero(candidates)) / 8;
        const std::uint64_t bit = candidates & (~candidates + 1);
        if ((bit & stops) != 0 || !plainSixLine(text, at + byte)) return byte;
    }
    return 8;
}

// Writes `word` at `out` with a carriage return before each line feed that
// `bare` marks; gives the length of the first `bytes` bytes so written.
// Writes up to 16 bytes more, which the next word overwrites.
std::size_t writeWord(char* out, std::uint64_t word, unsigned bytes, std::uint64_t bare) {
    char* shifted = out;
    // A line feed first: the word goes one byte on, after its carriage return.
    if ((bare & 0x80) != 0) {
        *shifted++ = '\r';
        bare &= bare - 1;
    }
    std::memcpy(shifted, &word, 8);
    for (; bare != 0; bare &= bare - 1) {
        // The line feed and what follows it, one byte on, after a carriage return.
        const unsigned shift = static_cast<unsigned>(std::countr_zero(bare)) - 7;
        const std::uint64_t rest = word >> shift;
        shifted[shift / 8] = '\r';
        ++shifted;
        std::memcpy(shifted + shift / 8, &rest, 8);
    }
    return static_cast<std::size_t>(shifted - out) + bytes;
}

// Where the line feed that ends the line around `at` is, the end of the text
// when there is none.
std::size_t lineEnd(std::string_view text, std::size_t at) {
    const void* feed = std::memchr(text.data() + at, '\n', text.size() - at);
    return feed == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
}

// The state of a run between two bytes.
struct RunState {
    bool lineStart = true;     // the next byte starts a line
    bool afterReturn = false;  // the last byte was a carriage return
};

// The plain lines from `at` on, eight bytes at a time while eight are left;
// gives where it stopped: a line to stop at, or fewer than eight bytes left.
std::size_t plainWords(std::string_view text, std::size_t at, RunOutput& out, RunState& state, bool& stopped) {
    constexpr std::uint64_t kTop = 0x80;
    std::uint64_t startCarry = state.lineStart ? kTop : 0;
    std::uint64_t returnCarry = state.afterReturn ? kTop : 0;
    // Written through a local pointer: the compiler need not read the
    // string's fields again after every byte written.
    char* o = out.here();
    char* limit = out.limit();
    for (; text.size() - at >= 8; at += 8) {
        if (limit - o < 32) {
            out.moveTo(o);
            out.reserve(32);
            o = out.here();
            limit = out.limit();
        }
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        const std::uint64_t feeds = bytesEqual(word, '\n');
        if ((feeds | startCarry) == 0) {
            // Inside a longer line: the library's search finds its end.
            const std::size_t end = lineEnd(text, at);
            out.moveTo(o);
            out.append(text.data() + at, end - at);
            o = out.here();
            limit = out.limit();
            at = end - 8;
            startCarry = 0;
            returnCarry = text[end - 1] == '\r' ? kTop : 0;
            continue;
        }
        const std::uint64_t returns = bytesEqual(word, '\r');
        const std::uint64_t starts = feeds << 8 | startCarry;
        unsigned bytes = 8;
        if (starts != 0) bytes = plainBytes(text, at, starts, feeds, feeds | returns, bytesEqual(word, '6'));
        const std::uint64_t kept = bytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
        o += writeWord(o, word, bytes, feeds & ~(returns << 8 | returnCarry) & kept);
        if (bytes < 8) {
            out.moveTo(o);
            stopped = true;
            return at + bytes;
        }
        startCarry = feeds >> 56;
        returnCarry = returns >> 56;
    }
    out.moveTo(o);
    state.lineStart = startCarry != 0;
    state.afterReturn = returnCarry != 0;
    return at;
}

}  // namespace

std::size_t appendPlainLines(std::string& out, std::string_view text, std::size_t from) {
    if (from >= text.size() || !plainLineStart(text, from)) return from;
    RunOutput run(out);
    RunState state;
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        bool stopped = false;
        at = plainWords(text, at, run, state, stopped);
        if (stopped) return at;
    }
    // Byte by byte: the last bytes, or all of them on a big-endian machine.
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (state.lineStart && !plainLineStart(text, at)) return at;
        run.reserve(2);
        if (c == '\n' && !state.afterReturn) run.put('\r');
        run.put(c);
        state.lineStart = c == '\n';
        state.afterReturn = c == '\r';
    }
    // The text ends inside its last line, which gets its line end.
    if (!state.lineStart) {
        run.reserve(2);
        if (!state.afterReturn) run.put('\r');
        run.put('\n');
    }
    return at;
}

std::size_t nextLineStartingWith(std::string_view text, std::size_t from, char c) {
    if (from >= text.size() || text[from] == c) return from < text.size() ? from : text.size();
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; text.size() - at >= 9; at += 8) {
            std::uint64_t word, next;
            std::memcpy(&word, text.data() + at, 8);
            std::memcpy(&next, text.data() + at + 1, 8);
            const std::uint64_t found = bytesEqual(word, '\n') & bytesEqual(next, c);
            if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found)) / 8 + 1;
        }
    }
    for (; at + 1 < text.size(); ++at) {
        if (text[at] == '\n' && text[at + 1] == c) return at + 1;
    }
    return text.size();
}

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
