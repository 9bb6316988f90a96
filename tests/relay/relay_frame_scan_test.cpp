// The rewriter's scanning (runs of empty lines passed over at once, plain
// lines passed eight bytes at a time, copies of a line or of a body entry
// not read again, legacy entries counted in the same pass) against a plain
// rewriter written from the rules with `split`: one line and one piece at a
// time. Both must send the same bytes for frames made of runs, copies,
// mixed lines and their boundaries.
#include "relay/tracking/frame_rewriter.h"
#include "tests/relay/plain_frame_rewrite.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

using plainrules::plainRewrite;

// Frames of runs: a unit repeated (the same line, the same entry), cut at a
// random place, among random pieces of frame text.
std::string randomFrame(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "6d ",    "6d 1 ",  "6dcal ",   "6dcal 1",   "[",
        "[",      "[[[",    "]",        " ",         "0",
        "1",      "2",      "\r",       "\n",        "\n",
        "\r\n",   "\r\r\n", "\r\r\r\n", "[0 1.000]", "[1 0.5][1 2 3][4 5 6 7 8 9 1 2 3]",
        "[][][]", "fr 5",   "x"};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string frame;
    const std::size_t parts = 1 + pick(8);
    for (std::size_t p = 0; p < parts; ++p) {
        std::string unit;
        for (std::size_t i = 1 + pick(4); i > 0; --i) unit += pieces[pick(pieces.size())];
        const std::size_t copies = pick(3) == 0 ? 1 : 1 + pick(40);
        for (std::size_t c = 0; c < copies; ++c) frame += unit;
        frame.resize(frame.size() - pick(std::min<std::size_t>(3, frame.size() + 1)));
    }
    return frame;
}

struct Selection {
    bool switchEnabled;
    std::uint32_t srcIndex;
    bool viewerActive;
};

class RelayFrameScan : public testing::TestWithParam<Selection> {
protected:
    RelayFrameScan() {
        config.bodyIds = {1, 2, 1, 7};
        config.srcIds = {1, 2};
        config.destId = 4;
        config.viewerPos = {"0", "1600", "0"};
        config.viewerRot = {"1", "0", "0", "0", "1", "0", "0", "0", "1"};
        config.switchEnabled = GetParam().switchEnabled;
        config.selection.srcIndex = GetParam().srcIndex;
        config.selection.viewerActive = GetParam().viewerActive;
        records[1].joystickX = -57;
        records[2].keys[5] = true;
    }
    void expectSameAsPlain(const std::string& frame) {
        FrameRewriter rewriter(config, records);
        ASSERT_EQ(std::string(rewriter.rewriteFrame(frame)), plainRewrite(frame, config, records))
            << "frame of " << frame.size() << " bytes";
    }
    RelayConfig config;
    ControllerRecords records{4};
};

std::string repeated(std::string_view head, std::string_view unit, int times, std::string_view tail = "") {
    std::string frame(head);
    for (int i = 0; i < times; ++i) frame += unit;
    return frame += tail;
}

// Empty lines of every kind in a random order, with lines of three and more
// carriage returns (which are sent) among them.
std::string mixedEmptyLines(int lines) {
    static const std::string_view kinds[] = {"\n",   "\r\n",   "\r\r\n",   "\n",
                                             "\r\n", "\r\r\n", "\r\r\r\n", "\r\r\r\r\r\r\r\r\r\n"};
    std::mt19937 random(31);
    std::string frame;
    for (int i = 0; i < lines; ++i) frame += kinds[random() % (i % 50 == 49 ? 8 : 6)];
    return frame;
}

TEST_P(RelayFrameScan, HostileShapesAsThePlainRules) {
    const std::string shapes[] = {
        repeated("6d 1 ", "[", 6000),
        repeated("6d 1 ", "[", 6001, "0 1][2]"),
        std::string(6000, '\n'),
        repeated("fr 1\r\n", "\r\n", 3000, "\r\r\r\n6d 1 [0 1][1][2]"),
        repeated("", "6d 0\r\n", 1000),
        repeated("", "6dcal 9\r\n", 650, "6dcal 1"),
        repeated("6d 1000 ", "[][][]", 1000),
        repeated("6d 3 ", "[0 1][1 2][3 4] ", 300, "[0 1][5 6][7 8]"),
        repeated("", "6d 2 [1 1][1][2] [0 1][3][4]\n", 300, "6d 1 [0 1][5][6"),
        repeated("", "x\n", 3000, "\r\r"),
        mixedEmptyLines(5000),
        mixedEmptyLines(5000) + "\r\r\r",
        "fr 1\n" + mixedEmptyLines(3001) + "fr 2",
    };
    for (const std::string& frame : shapes) expectSameAsPlain(frame);
}

TEST_P(RelayFrameScan, RandomRunsAsThePlainRules) {
    std::mt19937 random(2718);
    for (int i = 0; i < 3000; ++i) expectSameAsPlain(randomFrame(random));
}

// `times` units, each picked from `units` at random but never the one before,
// so that no line or entry is the copy of the one before it.
std::string varied(std::string_view head, const std::vector<std::string>& units, int times, unsigned seed) {
    std::mt19937 random(seed);
    std::string frame(head);
    std::size_t last = units.size();
    for (int i = 0; i < times; ++i) {
        std::size_t pick = random() % units.size();
        if (pick == last) pick = (pick + 1) % units.size();
        frame += units[pick];
        last = pick;
    }
    return frame;
}

TEST_P(RelayFrameScan, MixedShapesAsThePlainRules) {
    const std::vector<std::string> records = {"6d 0\r\n", "6d 1\r\n", "6d 2\n",        "6d 13\r\n",
                                              "6d 9\n",   "6d \n",    "6d 1234567\r\n"};
    const std::vector<std::string> entries = {"[0][][]",           "[1][][]", "[2][][] ", "[3 1][4][5]",
                                              "[1 0.5][1 2][3 4]", "[]",      "[12][][]"};
    const std::vector<std::string> legacy = {
        "6df 2 [0]\n", "6dmt 1 [0]\r\n", "6dcal 3\n", "6dcal 2 \n", "6d 1 [1 1][2][3]\n", "x\n", "6df -4\n"};
    const std::string shapes[] = {
        varied("", records, 2000, 1),
        varied("", {"x\n", "y\n", "z\n"}, 3000, 2),
        varied("", {"x\n", "y\r\n", "zz\r\r\n", "6\n", "6d\n", "6dx 1\n"}, 3000, 3),
        varied("6d 800 ", entries, 800, 4),
        varied("fr 1\n", legacy, 400, 5),
        "6dcal 1\r\n" + varied("", records, 500, 6) + "6df 3 [0]\r\n",
        "6dcal 1\r\n6dcal 9\r\n6dmt 2\r\n6dcal 1\r\n6df 1\r\n",
        repeated("6df 1\r\n", "6dcal 2\r\n", 50, "6dmt 3\r\n"),
        repeated("", "6dcal 2\r\n", 50, "6dmt 3\r\n"),
        varied("",
               {"6dcov 1\n", "6df2 1 1\n", "6dmt2 1\r\n", "6dmtr\n", "6dcalx 1\n", "6dfx\n", "6dca\n", "6dm\r\n",
                "6df\r\n", "6dmt\n", "6dcal\r\n", "6di 2\n"},
               3000, 7),
    };
    for (const std::string& frame : shapes) expectSameAsPlain(frame);
}

// Every line kind at each of sixteen places relative to an eight-byte word.
TEST_P(RelayFrameScan, EveryAlignmentAsThePlainRules) {
    const std::string tails[] = {
        "6d 0\r\n6d 1\r\nx\n", "6d 1 [0 1][2][3]\n", "\r\n\r\r\nfr\n", "x\r\r\r\ny", "6dcal 1\n6df 2\n",
        "6d 12345678\nx\n",    "6d\n6dx\n6\n",       "ab\r",           "6d 0",       "x\ny\nz\n6d 2\r\n",
    };
    for (const std::string& tail : tails) {
        for (std::size_t shift = 0; shift < 16; ++shift) {
            expectSameAsPlain(std::string(shift, 'a') + "\n" + tail);
            expectSameAsPlain(std::string(shift, 'a') + "\r\n" + tail + tail);
        }
    }
}

// Random frames of records, legacy records, "6dcal" lines and line ends.
TEST_P(RelayFrameScan, RandomRecordsAsThePlainRules) {
    static const std::vector<std::string> pieces = {"6d 0",    "6d 1 [0 1][2][3]",
                                                    "6dcal 1", "6dcal",
                                                    "6df 2",   "6dmt 1",
                                                    "6df",     "6di 1",
                                                    "x",       "yy",
                                                    "\n",      "\n",
                                                    "\r\n",    "\r",
                                                    " ",       "[",
                                                    "6",       "d",
                                                    "0",       "12345678"};
    std::mt19937 random(1618);
    for (int i = 0; i < 2000; ++i) {
        std::string frame;
        for (std::size_t n = 1 + random() % 40; n > 0; --n) frame += pieces[random() % pieces.size()];
        expectSameAsPlain(frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Selections, RelayFrameScan,
                         testing::Values(Selection{false, 0, false}, Selection{true, 0, false},
                                         Selection{true, 1, false}, Selection{true, 0, true}),
                         [](const testing::TestParamInfo<Selection>& info) {
                             const Selection& s = info.param;
                             if (!s.switchEnabled) return std::string("no_switching");
                             return s.viewerActive ? std::string("viewer") : "source_" + std::to_string(s.srcIndex);
                         });

}  // namespace
