// The one UTF-8 <-> wide converter of tessaly (settings file, port paths,
// diagnostic lines): round trips, repair of malformed input, and the UTF-16LE
// form of profile files written by Windows.
#include "text/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* utf8;
    const wchar_t* wide;
};

TEST(WideText, RoundTrips) {
    const TextCase cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"/dev/ttyUSB0", L"/dev/ttyUSB0"},
        {"\xC3\xA9", L"\u00E9"},                // two bytes
        {"\xE6\x89\x8B\xE6\x9F\x84", L"手柄"},  // three bytes
        {"设备 '手柄' 的串口", L"设备 '手柄' 的串口"},
        {"\xF0\x9F\x8E\xAE", L"\U0001F3AE"},  // four bytes (a surrogate pair in UTF-16)
        {"设备 '手柄' \xE2\x80\xA2 ok \xF0\x9F\x98\x80", L"设备 '手柄' \u2022 ok \U0001F600"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(fromUtf8(c.utf8), c.wide);
        EXPECT_EQ(toUtf8(c.wide), c.utf8);
    }
}

TEST(WideText, MalformedUtf8BecomesReplacementPerBadByte) {
    const TextCase cases[] = {
        {"a\xFFz", L"a\uFFFDz"},  // never a lead byte
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},            // cut short at the end
        {"\xE6\x89", L"\uFFFD\uFFFD"},  // cut short, each byte replaced
        {"\xE8\xAE", L"\uFFFD\uFFFD"},
        {"\xE4\xB8", L"\uFFFD\uFFFD"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},            // overlong
        {"\xC0\x80", L"\uFFFD\uFFFD"},            // overlong NUL
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\x80x", L"\uFFFDx"},                    // stray continuation byte
    };
    for (const TextCase& c : cases) EXPECT_EQ(fromUtf8(c.utf8), c.wide) << c.utf8;
}

TEST(WideText, InvalidCodePointBecomesReplacement) {
    if (sizeof(wchar_t) < 4) GTEST_SKIP() << "a 16-bit wchar_t cannot hold a value above U+10FFFF";
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(WideText, Utf16le) {
    const std::string utf8 = "A\xE6\x89\x8B\xF0\x9F\x8E\xAE";  // A, 手, U+1F3AE
    const std::string utf16("A\0\x4B\x62\x3C\xD8\xAE\xDF", 8);
    EXPECT_EQ(utf8ToUtf16le(utf8), utf16);
    EXPECT_EQ(utf16leToUtf8(utf16), utf8);
    EXPECT_EQ(utf16leToUtf8(std::string("A\0\x3C\xD8", 4)), "A\xEF\xBF\xBD");  // lone high surrogate
    EXPECT_EQ(utf16leToUtf8(std::string("A\0B", 3)), "A\xEF\xBF\xBD");         // odd trailing byte
}

}  // namespace
