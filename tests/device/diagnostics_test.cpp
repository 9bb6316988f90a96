// UTF-8 conversion of the diagnostic lines and port paths, and the sink.
#include <array>

#include <gtest/gtest.h>

#include "device/diagnostics.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

TEST(DeviceUtf8, RoundTrips) {
    const std::array<Utf8Case, 5> cases{{
        {"ascii", "/dev/ttyUSB0", L"/dev/ttyUSB0"},
        {"chinese", "设备 '手柄' 的串口", L"设备 '手柄' 的串口"},
        {"two-byte", "\xC3\xA9", L"\u00E9"},
        {"four-byte", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"empty", "", L""},
    }};
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wideFromUtf8(c.utf8), c.wide);
        EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
    }
}

TEST(DeviceUtf8, InvalidBytesBecomeReplacement) {
    const std::array<std::pair<std::string, std::wstring>, 6> cases{{
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                     // cut short at the end
        {"\xE8\xAE", L"\uFFFD\uFFFD"},           // cut short, each byte replaced
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\x80x", L"\uFFFDx"},                   // lone continuation byte
    }};
    for (const auto& [utf8, wide] : cases) EXPECT_EQ(wideFromUtf8(utf8), wide);
    EXPECT_EQ(utf8FromWide(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(DeviceDiagnostics, SinkSeesBothChannels) {
    std::vector<std::pair<DiagnosticChannel, std::wstring>> seen;
    setDiagnosticSink([&](DiagnosticChannel channel, const std::wstring& text) { seen.emplace_back(channel, text); });
    writeDebugLine(L"调试");
    writeConsoleText(L"输出\n");
    setDiagnosticSink({});
    writeDebugLine(L"not seen");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair{DiagnosticChannel::Debugger, std::wstring(L"调试")}));
    EXPECT_EQ(seen[1], (std::pair{DiagnosticChannel::StandardOutput, std::wstring(L"输出\n")}));
}

}  // namespace
