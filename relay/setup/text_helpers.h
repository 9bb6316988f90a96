// Text helpers shared by the configuration, the controller reader and the frame
// rewriting: cutting text at a delimiter and reading numbers the way C atoi does.
// Pure functions of their arguments; must never depend on I/O or global state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerrit::setup {

// Cuts `text` at every occurrence of `delimiter` (one or more characters).
// An empty text gives one empty entry, a trailing delimiter a trailing empty
// entry, adjacent delimiters an empty entry between them.
std::vector<std::string> split(std::string_view text, std::string_view delimiter);

// Reads a decimal integer like C atoi: leading white space skipped, optional
// sign, digits up to the first other character; no digits gives 0. Values
// beyond the 32-bit range are clamped instead of being undefined.
std::int32_t atoiValue(std::string_view text);

// The number n of a serial port name "COMn" (letters in any case, the rest
// read like atoi, so COM3A is 3); 0 or less when the name is not of that form.
std::int32_t comPortNumber(std::string_view name);

}  // namespace skerrit::setup
