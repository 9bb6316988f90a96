// Conversion between wide strings and UTF-8: the one converter of tessaly
// (settings file, port paths, diagnostic lines). Works for 16-bit (UTF-16)
// and 32-bit (UTF-32) wchar_t alike. Must never depend on the C locale or on
// anything but the standard library.
#pragma once

#include <string>
#include <string_view>

// Invalid code units (lone surrogates, values above U+10FFFF) become U+FFFD.
std::string toUtf8(std::wstring_view text);

// Malformed, overlong or truncated sequences become U+FFFD, one per bad byte.
std::wstring fromUtf8(std::string_view text);

// The same for values of the settings file, which a user may have written in
// another encoding (a Latin-1 "Caf\xE9"): each byte that is not valid UTF-8
// becomes the lone surrogate U+DC00 + byte, and such a surrogate becomes that
// byte again, so that a value read and saved unchanged keeps its bytes.
std::wstring fromUtf8KeepingBytes(std::string_view text);
std::string toUtf8KeepingBytes(std::wstring_view text);

// UTF-16LE bytes (without byte-order mark) <-> UTF-8, for profile files
// written by Windows. A trailing odd byte and lone surrogates become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);
std::string utf8ToUtf16le(std::string_view text);
