// Strict parsing of numbers given on the tools' command lines and in scripts.
// Pure; depends on the standard library only.
#pragma once

#include <optional>
#include <string_view>

namespace tools {

// The whole text must be a decimal integer within [min, max].
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);
// The whole text must be a decimal number (no exponent needed) within [min, max].
std::optional<double> parseNumber(std::string_view text, double min, double max);

}  // namespace tools
