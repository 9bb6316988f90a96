// Text helpers: see text_helpers.h. No I/O, no global state.
#include "relay/setup/text_helpers.h"

#include <limits>

namespace skerrit::setup {

std::vector<std::string> split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    // With an empty delimiter there is nothing to cut at, and the whole text is the one piece.
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    // Appending the delimiter makes the last piece end like every other one.
    std::string whole(text);
    whole.append(delimiter);
    std::size_t i = 0;
    while (i < whole.size()) {
        const std::size_t p = whole.find(delimiter, i);
        if (p == std::string::npos) break;
        // For example, "a,,b" with "," becomes "a,,b," and gives "a", "" and "b"; an empty text
        // becomes "," and gives one empty piece.
        pieces.emplace_back(whole, i, p - i);
        i = p + delimiter.size();
    }
    return pieces;
}

std::int32_t atoiValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The limit is 2^31, so "-2147483648" reads exactly.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop adding once the limit is reached, which keeps the value far inside 64 bits
        // however long the digit string is.
        if (value < limit) value = value * 10 + (text[i] - '0');
    }
    if (value > limit) value = limit;
    if (negative) value = -value;
    // For example, "99999999999" gives 2147483647 and "-99999999999" gives -2147483648.
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::int32_t comPortNumber(std::string_view name) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // At least one character must follow "COM". What follows goes to atoi-style reading, so "COMx"
    // gives 0 and "COM-2" gives -2.
    if (name.size() < 4 || upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return 0;
    return atoiValue(name.substr(3));
}

}  // namespace skerrit::setup
