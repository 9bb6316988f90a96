// Conversion between the shell's wide texts and UTF-8 (file names, standard
// error). Must never depend on anything but the standard library.
#pragma once

#include <string>

// Invalid code points become U+FFFD.
std::string toUtf8(const std::wstring& text);
// Invalid bytes become U+FFFD.
std::wstring fromUtf8(const std::string& text);
