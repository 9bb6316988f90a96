// The diagnostic sink: it sees the lines of both channels until removed.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/diagnostics.h"

using namespace tessaly::device;

namespace {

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

// The debugger channel's last lines stay in memory, oldest first, the
// oldest dropped beyond the ring's size.
TEST(DeviceDiagnostics, RingKeepsTheLastLines) {
    const std::size_t total = kKeptDiagnosticLines + 20;
    for (std::size_t i = 0; i < total; ++i) writeDebugLine(L"ring " + std::to_wstring(i));
    const std::vector<std::wstring> kept = keptDiagnosticLines();
    ASSERT_EQ(kept.size(), kKeptDiagnosticLines);
    EXPECT_EQ(kept.front(), L"ring 20");
    EXPECT_EQ(kept.back(), L"ring " + std::to_wstring(total - 1));
    keepDiagnosticLine(L"from another channel");
    EXPECT_EQ(keptDiagnosticLines().back(), L"from another channel");
}

}  // namespace
