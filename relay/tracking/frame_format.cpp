// Tracking frame text units: see frame_format.h.
#include "frame_format.h"

#include "text_helpers.h"

#include <charconv>

std::string_view frameText(std::string_view datagram)
{
    const std::size_t zero = datagram.find('\0');
    return zero == std::string_view::npos ? datagram : datagram.substr(0, zero);
}

std::vector<std::string> cutFrameLines(std::string_view frame)
{
    std::vector<std::string> lines = split(frame, "\n");
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return lines;
}

std::string recordIdentifier(std::string_view line)
{
    return std::string(line.substr(0, line.find(' ')));
}

std::vector<BodyEntry> readBodyEntries(std::string_view line)
{
    std::vector<BodyEntry> entries;
    const std::vector<std::string> pieces = split(line, "[");
    // Pieces k, k+1, k+2 hold the id, position and rotation groups of one entry.
    for (std::size_t k = 1; k + 2 < pieces.size(); k += 3) {
        BodyEntry entry;
        entry.id = atoiValue(split(pieces[k], " ").front());
        entry.pose = "[" + pieces[k + 1] + "[" + split(pieces[k + 2], "]").front() + "]";
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::int32_t readBodyCount(std::string_view line, std::size_t firstBracket)
{
    // From the fourth character up to, not including, the one before "[".
    if (firstBracket <= 4 || firstBracket > line.size())
        return 0;
    return atoiValue(line.substr(3, firstBracket - 4));
}

int buttonMask(const ControllerRecord& record)
{
    int mask = 0;
    for (std::size_t k = 0; k < record.keys.size(); ++k) {
        if (record.keys[k].load(std::memory_order_relaxed))
            mask |= 1 << k;
    }
    return mask;
}

std::string axisText(std::int32_t raw)
{
    // to_chars writes the point whatever the locale.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, raw / 100.0, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}
