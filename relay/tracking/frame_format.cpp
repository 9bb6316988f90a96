// Tracking frame text units: see frame_format.h.
#include "relay/tracking/frame_format.h"

#include "relay/setup/text_helpers.h"

#include <charconv>
#include <cstring>

std::string_view frameText(std::string_view datagram) {
    const void* zero = std::memchr(datagram.data(), '\0', datagram.size());
    return zero == nullptr ? datagram : datagram.substr(0, static_cast<const char*>(zero) - datagram.data());
}

bool FrameLines::next(std::string_view& line) {
    // Like cutting at every line feed after appending one: a frame ending
    // with a line feed gives a last, empty line.
    if (done_) return false;
    const std::size_t end = findChar(rest_, '\n', 0);
    if (end == std::string_view::npos) {
        line = rest_;
        done_ = true;
    } else {
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

bool hasIdentifier(std::string_view line, std::string_view identifier) {
    const std::size_t n = identifier.size();
    if (line.size() < n || (line.size() > n && line[n] != ' ')) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (line[i] != identifier[i]) return false;
    }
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
