// Frame rewriting. The golden cases are folders under tests/data/relay/frames:
// config.ini, received.bin (the datagram), controllerN.txt (what controller N
// sent, optional) and expected.bin (the exact bytes sent on). Adding a case is
// adding a folder.
#include "relay/controller/controller_line.h"
#include "relay/controller/line_assembler.h"
#include "relay/setup/config_loader.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

namespace fs = std::filesystem;

// Collects every entry BodyEntries yields from one line; a line whose only entry is cut short
// yields none, as EntriesCutShortAreLeftOut checks.
std::vector<BodyEntry> readBodyEntries(std::string_view line) {
    std::vector<BodyEntry> entries;
    BodyEntries reader(line);
    BodyEntry entry;
    while (reader.next(entry)) entries.push_back(entry);
    return entries;
}

// Starts from an empty string so the result holds only the position and rotation text appendPose
// writes for this one entry.
std::string poseOf(const BodyEntry& entry) {
    std::string pose;
    appendPose(pose, entry);
    return pose;
}

// raiseCalCount appends the rewritten line to out: "6dcal 2" with 5 becomes "6dcal 5", while 7 or
// 5 stay, and a trailing space keeps the line as received.
std::string calLine(std::string_view line, std::int32_t destId) {
    std::string out;
    raiseCalCount(out, line, destId);
    return out;
}

// appendViewerBody writes the line with its count raised by one and an entry under destinationId
// carrying pos and rot; a "6d 0" line gets no entry.
std::string viewerLine(std::string_view line, std::int64_t destinationId, const std::vector<std::string>& pos,
                       const std::vector<std::string>& rot) {
    std::string out;
    appendViewerBody(out, line, destinationId, pos, rot);
    return out;
}

// A rewriter for one controller on body 1 with bodies 1 and 2 as sources,
// published as body 6.
struct SwitchingRewriter {
    // The rewriter is made in the body, after config is filled, so it sees the final ids and the
    // switching flag.
    SwitchingRewriter() {
        config.bodyIds = {1};
        config.srcIds = {1, 2};
        config.destId = 6;
        config.switchEnabled = true;
        rewriter = std::make_unique<FrameRewriter>(config, records);
    }
    RelayConfig config;
    // One record for the single body id.
    ControllerRecords records{1};
    std::unique_ptr<FrameRewriter> rewriter;
};

// Lists each subfolder as a case name; sorting gives a fixed order and fixed test names, since
// directory_iterator order is unspecified.
std::vector<std::string> frameCases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RELAY_FRAME_DIR)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Shows carriage returns and zero bytes as escapes and writes each newline as "\n" plus a real
// newline, so a failure message shows the line ends yet stays split into lines.
std::string visible(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

class RelayGoldenFrame : public testing::TestWithParam<std::string> {};

TEST_P(RelayGoldenFrame, RewritesToTheExpectedBytes) {
    const fs::path dir = fs::path(RELAY_FRAME_DIR) / GetParam();
    RelayConfig config;
    loadRelayConfig(config, (dir / "config.ini").string());
    std::ostringstream texts;
    // The case's config must validate and print nothing, so a config that only warns still fails.
    ASSERT_TRUE(config.validate(texts)) << texts.str();
    ASSERT_EQ(texts.str(), "");

    // One record per COM port; a missing controllerN.txt leaves record N at its default, an idle
    // controller.
    ControllerRecords records(config.comPorts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const fs::path input = dir / ("controller" + std::to_string(i) + ".txt");
        if (!fs::exists(input)) continue;
        // A fresh assembler per file keeps an unfinished last line of one controller from joining
        // the next file's text.
        LineAssembler lines;
        lines.feed(relaytest::readFile(input),
                   [&](std::string_view line) { parseControllerLine(config, config.selection, records, i, line); });
    }

    FrameRewriter rewriter(config, records);
    const std::string received = relaytest::readFile(dir / "received.bin");
    const std::string expected = relaytest::readFile(dir / "expected.bin");
    const std::string sent(rewriter.rewriteFrame(frameText(received)));
    EXPECT_EQ(sent, expected) << "sent:\n" << visible(sent) << "\nexpected:\n" << visible(expected);

    // Nothing carries over: the same frame again gives the same bytes.
    EXPECT_EQ(rewriter.rewriteFrame(frameText(received)), sent);
}

INSTANTIATE_TEST_SUITE_P(Folder, RelayGoldenFrame, testing::ValuesIn(frameCases()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The raw value is in hundredths, written with two decimals and the sign kept below one: -5 gives
// "-0.05", 12345 gives "123.45"; the largest int32 still fits.
TEST(RelayFrameFormat, AxisText) {
    const std::vector<std::pair<std::int32_t, std::string>> table = {
        {0, "0.00"},     {5, "0.05"},   {-5, "-0.05"},     {57, "0.57"},  {100, "1.00"},
        {-100, "-1.00"}, {250, "2.50"}, {12345, "123.45"}, {-1, "-0.01"}, {2147483647, "21474836.47"}};
    for (const auto& [raw, text] : table) EXPECT_EQ(axisText(raw), text) << raw;
}

// Key i sets bit i: keys 0 and 2 give 1 + 4 = 5, and all keys set give 63.
TEST(RelayFrameFormat, ButtonMask) {
    ControllerRecord record;
    EXPECT_EQ(buttonMask(record), 0);
    record.keys[0] = true;
    record.keys[2] = true;
    EXPECT_EQ(buttonMask(record), 5);
    for (auto& key : record.keys) key = true;
    EXPECT_EQ(buttonMask(record), 63);
}

TEST(RelayFrameFormat, BodyEntriesAndCount) {
    const std::string line = "6d 2 [0 1.000][1 2 3][1 0 0 0 1 0 0 0 1] [1 1.000][4 5 6][1 0 0 0 1 0 0 0 1]";
    const std::vector<BodyEntry> entries = readBodyEntries(line);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 0);
    EXPECT_EQ(poseOf(entries[0]), "[1 2 3][1 0 0 0 1 0 0 0 1]");
    EXPECT_EQ(entries[1].id, 1);
    EXPECT_EQ(poseOf(entries[1]), "[4 5 6][1 0 0 0 1 0 0 0 1]");
    // The count is read from the text before the first '[', not from the entries: "6d 17" gives 17
    // with one entry, and "6d 2[" with no space before the bracket gives 0.
    EXPECT_EQ(readBodyCount(line, line.find('[')), 2);
    EXPECT_EQ(readBodyCount("6d 2[0 1.000]", 4), 0);
    EXPECT_EQ(readBodyCount("6d 17 [0 1.000]", 6), 17);
}

TEST(RelayFrameFormat, EntriesCutShortAreLeftOut) {
    SwitchingRewriter run;
    for (const std::string line : {"6d 1 [0 1.000]", "6d 1 [0 1.000][1 2 3]", "6d 1 ["}) {
        EXPECT_TRUE(readBodyEntries(line).empty()) << line;
        // An entry cut short leaves the line as received, only its end turned to "\r\n", before
        // the added "6df2" line.
        EXPECT_TRUE(run.rewriter->rewriteFrame(line).starts_with(line + "\r\n6df2")) << line;
    }
}

TEST(RelayFrameRewriting, CalCount) {
    EXPECT_EQ(calLine("6dcal 2", 5), "6dcal 5");
    EXPECT_EQ(calLine("6dcal 7", 5), "6dcal 7");
    EXPECT_EQ(calLine("6dcal 5", 5), "6dcal 5");
    EXPECT_EQ(calLine("6dcal 2 ", 5), "6dcal 2 ");
    EXPECT_EQ(calLine("6dcal x", 0), "6dcal x");
    EXPECT_EQ(calLine("6dcal x", 1), "6dcal 1");
}

TEST(RelayFrameRewriting, ViewerBody) {
    const std::vector<std::string> pos = {"0", "1600", "0"};
    const std::vector<std::string> rot = {"1", "0", "0", "0", "1", "0", "0", "0", "1"};
    EXPECT_EQ(viewerLine("6d 1 [0 1.000][1 2 3][1 0 0 0 1 0 0 0 1]", 2, pos, rot),
              "6d 2 [0 1.000][1 2 3][1 0 0 0 1 0 0 0 1] [2 1.000][0 1600 0][1 0 0 0 1 0 0 0 1]");
    EXPECT_EQ(viewerLine("6d 0", 2, pos, rot), "6d 0");
    // A viewer present under the same id gets a second entry.
    EXPECT_EQ(viewerLine("6d 1 [2 1.000][1 2 3][1]", 2, pos, rot),
              "6d 2 [2 1.000][1 2 3][1] [2 1.000][0 1600 0][1 0 0 0 1 0 0 0 1]");
}

// Ids at the int32 minimum and a count at the maximum: the received lines pass unchanged with
// "\r\n" ends and the "6df2" line is still built.
TEST(RelayFrameRewriting, ExtremeIdsDoNotOverflow) {
    RelayConfig config;
    config.bodyIds = {std::numeric_limits<std::int32_t>::min()};
    config.srcIds = {std::numeric_limits<std::int32_t>::min(), 1};
    config.destId = std::numeric_limits<std::int32_t>::min();
    config.switchEnabled = true;
    ControllerRecords records(1);
    FrameRewriter rewriter(config, records);
    const std::string_view sent = rewriter.rewriteFrame("6d 2147483647 [2147483647 1][1][2]\n6dcal 1\n");
    EXPECT_EQ(
        sent,
        "6d 2147483647 [2147483647 1][1][2]\r\n6dcal 1\r\n6df2 1 1 [0 -1.000 6 2][0 0 0][0 0 0 0 0 0 0 0 0][0 0.00 0.00] \r\n");
}

// The second body id has no record and is written as idle with mask 0, while record 0's key 1
// gives mask 2 in the first entry.
TEST(RelayFrameRewriting, MissingRecordsCountAsIdle) {
    RelayConfig config;
    config.bodyIds = {1, 2};
    ControllerRecords records(1);  // fewer records than ids: never in the program, still safe
    records[0].keys[1] = true;
    FrameRewriter rewriter(config, records);
    EXPECT_EQ(rewriter.rewriteFrame(""),
              "6df2 2 2 [0 -1.000 6 2][0 0 0][0 0 0 0 0 0 0 0 0][2 0.00 0.00] "
              "[1 -1.000 6 2][0 0 0][0 0 0 0 0 0 0 0 0][0 0.00 0.00] \r\n");
}

}  // namespace

namespace {

// The published body stays visible to consumers that count bodies as the
// "6dcal" number less the legacy "6df" and "6dmt" entries of the frame.
struct CalCase {
    // Case name, shown on failure.
    const char* name;
    std::int32_t destId;
    // The whole frame as received.
    std::string received;
    // The "6dcal" line expected in the output, without its line end.
    std::string calSent;
};

// Expected count is destId plus the frame's legacy entries, kept when already as large: tool case
// 4 + 1 = 5, flysticks and tools 4 + 2 + 1 = 7, a count of 9 against 4 + 2 stays, and destId 0
// changes nothing.
TEST(RelayFrameRewriting, CalCountCoversLegacyEntries) {
    const CalCase cases[] = {
        {"NoLegacyEntries", 4, "fr 7\n6dcal 2\n6d 0\n", "6dcal 4"},
        {"OneToolEntry", 4, "fr 7\n6dcal 4\n6d 0\n6dmt 1 [0 1.000 8][1 2 3][1 0 0 0 1 0 0 0 1]\n", "6dcal 5"},
        {"FlysticksAndTools", 4, "6dcal 2\n6df 2 [0 1 0]\n6dmt 1 [0 1 0]\n", "6dcal 7"},
        {"LegacyBeforeCal", 4, "6df 1 [0 1 0]\n6dcal 2\n", "6dcal 5"},
        {"AlreadyCovered", 4, "6dcal 9\n6df 2 [0 1 0]\n", "6dcal 9"},
        {"NewerRecordsDoNotCount", 4, "6dcal 2\n6df2 1 1 [0]\n6dmt2 1 [0]\n6dmtr 1 [0]\n", "6dcal 4"},
        {"NegativeCountIgnored", 4, "6dcal 2\n6df -3 [0]\n", "6dcal 4"},
        {"NothingPublished", 0, "6dcal 2\n6df 2 [0 1 0]\n", "6dcal 2"},
    };
    for (const CalCase& c : cases) {
        RelayConfig config;
        config.bodyIds = {1};
        config.destId = c.destId;
        ControllerRecords records(1);
        FrameRewriter rewriter(config, records);
        const std::string sent(rewriter.rewriteFrame(c.received));
        // The first "6dcal " line is cut at its "\r\n", since output lines end that way.
        const std::size_t at = sent.find("6dcal ");
        ASSERT_NE(at, std::string::npos) << c.name;
        EXPECT_EQ(sent.substr(at, sent.find("\r\n", at) - at), c.calSent) << c.name;
    }
}

// Sums the counts of "6df" and "6dmt" lines: 3 + 2 + 1 = 6; lines with no number, a word in place
// of the number, or a longer tag such as "6dfx" add nothing.
TEST(RelayFrameRewriting, LegacyEntryCount) {
    EXPECT_EQ(legacyEntryCount(""), 0);
    EXPECT_EQ(legacyEntryCount("6df 3 [0]\r\n6dmt 2 [0]\r\n6dmt 1 [0]\r\n"), 6);
    EXPECT_EQ(legacyEntryCount("6df\n6dmt x\n6dfx 4\n"), 0);
    // Copies of a record, taken at once, count once each.
    EXPECT_EQ(legacyEntryCount("6dmt 2 [0]\r\n6dmt 2 [0]\r\n6dmt 2 [0]\r\n6df 1 [0]\n6df 1 [0]\n6df 1 [0]"), 9);
    // Repeated "6d" lines add nothing; only the single "6dmt 1" counts.
    EXPECT_EQ(legacyEntryCount("6d 0\r\n6d 0\r\n6dmt 1 [0]\r\n6d 0\r\n6d 0\r\n"), 1);
}

}  // namespace
