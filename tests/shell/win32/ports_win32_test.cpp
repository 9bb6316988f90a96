// The Windows port source against the real registry of the test session's
// Wine prefix, where COM21 to COM28 are mapped (and COM1 exists): the
// SERIALCOMM values in natural order; SetupAPI, which finds no COM-port
// interfaces under Wine, adds nothing.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/port_names.h"
#include "shell/port_source.h"
#include "text/wide_text.h"

namespace {

TEST(WindowsPortSource, ListsTheSerialCommValuesInNaturalOrder) {
    const std::vector<std::wstring> ports = makeSystemPortSource()->listPorts();
    for (int n = 21; n <= 28; ++n)
        EXPECT_EQ(std::count(ports.begin(), ports.end(), L"COM" + std::to_wstring(n)), 1) << n;
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), naturalLess));
    for (const std::wstring& port : ports) EXPECT_FALSE(port.empty());
}

TEST(WindowsPortSource, PortMissingFromEveryListIsNotPresent) {
    EXPECT_FALSE(makeSystemPortSource()->portPresent(L"COM99"));
    EXPECT_FALSE(makeSystemPortSource()->portPresent(L""));
}

}  // namespace
