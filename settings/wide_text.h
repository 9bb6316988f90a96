// Conversion between wide strings and UTF-8, the encoding of the settings file
// on Linux. Works for 16-bit (UTF-16) and 32-bit (UTF-32) wchar_t alike. Must
// never depend on the C locale.
#pragma once

#include <string>
#include <string_view>

// Invalid code units (lone surrogates, values above U+10FFFF) become U+FFFD.
std::string toUtf8(std::wstring_view text);

// Malformed, overlong or truncated sequences become U+FFFD, one per bad byte.
std::wstring fromUtf8(std::string_view text);
