// The Windows port source against the real registry of the test session's
// Wine prefix, where COM21 to COM28 are mapped (and COM1 exists): the
// SERIALCOMM values in natural order; SetupAPI, which finds no COM-port
// interfaces under Wine, adds nothing and tells no adapter (what its instance
// ids give is decided in port_names, tested there).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/port_names.h"
#include "shell/port_source.h"
#include "text/wide_text.h"

using namespace tessaly::shell;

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

// Under Wine the walk finds nothing; on a PC every COM-port device it finds
// is a COM name, its adapter none or "VVVV:PPPP:SERIAL".
TEST(WindowsPortSource, PortIdentitiesAreComPortsWithUsbIdentities) {
    const std::vector<PortIdentity> identities = makeSystemPortSource()->portIdentities();
    for (const PortIdentity& item : identities) {
        EXPECT_EQ(item.port.rfind(L"COM", 0), 0u) << toUtf8(item.port);
        if (item.adapter.empty()) continue;
        EXPECT_GT(item.adapter.size(), 10u) << toUtf8(item.adapter);
        EXPECT_EQ(item.adapter[4], L':') << toUtf8(item.adapter);
        EXPECT_EQ(item.adapter[9], L':') << toUtf8(item.adapter);
    }
    EXPECT_EQ(std::count_if(identities.begin(), identities.end(),
                            [](const PortIdentity& item) { return item.port == L"COM99"; }),
              0);
}

}  // namespace
