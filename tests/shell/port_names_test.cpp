// The port-name rules every platform's port source shares: natural order of
// the port list and the COM name inside a device's friendly name.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/port_names.h"
#include "text/wide_text.h"

namespace {

TEST(NaturalOrder, DigitRunsCompareByValue) {
    const std::vector<std::pair<std::wstring, std::wstring>> ordered = {
        {L"ttyS2", L"ttyS10"},  {L"COM2", L"COM10"}, {L"ttyACM9", L"ttyS0"}, {L"ttyUSB0", L"ttyUSB00"},
        {L"a", L"a1"},         {L"x9y", L"x10a"},     {L"/dev/ttyUSB1", L"/dev/ttyUSB1a"},
    };
    for (const auto& [low, high] : ordered) {
        EXPECT_TRUE(naturalLess(low, high)) << toUtf8(low) << " < " << toUtf8(high);
        EXPECT_FALSE(naturalLess(high, low)) << toUtf8(high) << " < " << toUtf8(low);
    }
    EXPECT_FALSE(naturalLess(L"ttyS1", L"ttyS1"));
}

TEST(FriendlyName, PortIsTheTextInsideTheFirstComParentheses) {
    const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> cases = {
        {L"USB Serial Device (COM7)", L"COM7"},
        {L"Bluetooth Link (COM12)", L"COM12"},
        {L"Prolific USB-to-Serial Comm Port (COM3) (extra)", L"COM3"},
        {L"(COM1)", L"COM1"},
        {L"Adapter (COM4 with no end", std::nullopt},
        {L"Modem (LPT1)", std::nullopt},
        {L"Port (com5)", std::nullopt},  // case matters, as for the port names
        {L"(CO", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& [friendly, port] : cases)
        EXPECT_EQ(portFromFriendlyName(friendly), port) << toUtf8(friendly);
}

}  // namespace
