// split and atoiValue: the text helpers every part of the relay relies on.
#include "relay/setup/text_helpers.h"

#include <gtest/gtest.h>

#include <limits>

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;

namespace {

// In every row pieces has one element more than the delimiter occurs in text: "," alone gives two
// empty pieces, "" gives one.
struct SplitCase {
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
};

class RelaySplit : public testing::TestWithParam<SplitCase> {};

TEST_P(RelaySplit, CutsAtEveryDelimiter) { EXPECT_EQ(split(GetParam().text, GetParam().delimiter), GetParam().pieces); }

// The rows show that a two-character delimiter is matched whole: "\r" or "\n" alone does not cut,
// and a trailing delimiter leaves an empty last piece.
INSTANTIATE_TEST_SUITE_P(Table, RelaySplit,
                         testing::Values(SplitCase{"", ",", {""}}, SplitCase{"abc", ",", {"abc"}},
                                         SplitCase{"a,b,", ",", {"a", "b", ""}}, SplitCase{"a,,b", ",", {"a", "", "b"}},
                                         SplitCase{",", ",", {"", ""}},
                                         SplitCase{"Key1 Pressed\r\n", "\r\n", {"Key1 Pressed", ""}},
                                         SplitCase{"a\r\nb\nc\r\n\r\n", "\r\n", {"a", "b\nc", "", ""}},
                                         SplitCase{"a\rb", "\r\n", {"a\rb"}},
                                         SplitCase{"x y  z", " ", {"x", "y", "", "z"}},
                                         SplitCase{"6d 1 [0 1.0][1 2][3]", "[", {"6d 1 ", "0 1.0]", "1 2]", "3]"}}));

// The number the text reads as, kept within the int32 range.
struct AtoiCase {
    std::string text;
    std::int32_t value;
};

class RelayAtoi : public testing::TestWithParam<AtoiCase> {};

// Rows cover leading blanks, a sign, stopping at the first non-digit, and a sign followed by a
// blank, which reads as 0.
TEST_P(RelayAtoi, ReadsLikeCAtoi) { EXPECT_EQ(atoiValue(GetParam().text), GetParam().value); }

// Values past the int32 range read as its max or min instead of wrapping; "0x10" reads as 0
// because reading stops at "x".
INSTANTIATE_TEST_SUITE_P(Table, RelayAtoi,
                         testing::Values(AtoiCase{"", 0}, AtoiCase{"abc", 0}, AtoiCase{"42", 42},
                                         AtoiCase{"  -35", -35}, AtoiCase{"+7", 7}, AtoiCase{"3A", 3},
                                         AtoiCase{"0x10", 0}, AtoiCase{"\t\n 12 34", 12}, AtoiCase{"- 5", 0},
                                         AtoiCase{"007", 7}, AtoiCase{"2147483647", 2147483647},
                                         AtoiCase{"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
                                         AtoiCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                                         AtoiCase{"-99999999999999", std::numeric_limits<std::int32_t>::min()}));

}  // namespace

namespace {

TEST(RelayComPortNumber, NumberOfComNames) {
    // The digits after a leading COM in any letter case are read by atoiValue's rules: "CoM3A"
    // gives 3 and "COM-2" gives -2; names without that prefix, like "XCOM1", give 0.
    const std::vector<std::pair<std::string, std::int32_t>> table = {
        {"COM1", 1}, {"com12", 12}, {"CoM3A", 3},        {"COM0", 0},  {"COMX", 0},
        {"COM", 0},  {"COM-2", -2}, {"/dev/ttyUSB0", 0}, {"XCOM1", 0}, {"", 0}};
    for (const auto& [name, number] : table) EXPECT_EQ(comPortNumber(name), number) << name;
}

}  // namespace
