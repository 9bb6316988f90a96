// Strict number parsing for the tools' options and scripts.
#include "tools/common/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tools {

std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<double> parseNumber(std::string_view text, double min, double max) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    // strtod is locale-dependent in principle; the tools never change the C locale.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace tools
