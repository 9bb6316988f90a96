// The rewriter's scanning (runs of empty lines passed over at once, copies of
// a line or of a body entry not read again) against a plain rewriter written
// from the rules with `split`: one line and one piece at a time. Both must
// send the same bytes for frames made of runs, copies and their boundaries.
#include "relay/setup/text_helpers.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

// The pose and source body of one "6d" line, read piece by piece.
struct PlainBodies {
    std::vector<std::string> poses;  // per entry of bodyIds; empty: not found
    std::string source;              // the first entry with the source id, "" if none
};

void plainCollect(std::string_view line, const RelayConfig& config, std::int64_t sourceId, PlainBodies& bodies) {
    const std::vector<std::string> pieces = split(line, "[");
    for (std::size_t k = 1; k + 2 < pieces.size(); k += 3) {
        const std::int64_t id = atoiValue(split(pieces[k], " ")[0]);
        const std::string pose = "[" + pieces[k + 1] + "[" + split(pieces[k + 2], "]")[0] + "]";
        for (std::size_t j = 0; j < config.bodyIds.size(); ++j) {
            if (config.bodyIds[j] == id + 1) bodies.poses[j] = pose;
        }
        if (bodies.source.empty() && id == sourceId) bodies.source = pose;
    }
}

std::string plainBodyLine(const std::string& line, const RelayConfig& config, PlainBodies& bodies) {
    const bool viewer = config.switchEnabled && config.viewerActive.load();
    const std::int64_t sourceId =
        config.switchEnabled && !viewer ? std::int64_t{config.srcIds[config.srcIndex.load()]} - 1 : -2;
    PlainBodies found{std::vector<std::string>(config.bodyIds.size()), ""};
    plainCollect(line, config, sourceId, found);
    for (std::size_t j = 0; j < found.poses.size(); ++j) {
        if (!found.poses[j].empty()) bodies.poses[j] = found.poses[j];
    }
    std::string out;
    const std::int64_t destination = std::int64_t{config.destId} - 1;
    if (viewer) {
        appendViewerBody(out, line, destination, config.viewerPos, config.viewerRot);
    } else if (!found.source.empty()) {
        BodyEntry source;
        source.poseHead = std::string_view(found.source).substr(0, found.source.size() - 1);
        appendSelectedBody(out, line, source, destination);
    } else {
        out = line;
    }
    return out;
}

std::string plainDeviceRecord(const RelayConfig& config, const ControllerRecords& records, const PlainBodies& bodies) {
    const std::string n = std::to_string(config.bodyIds.size());
    std::string out = "6df2 " + n + " " + n + " ";
    for (std::size_t i = 0; i < config.bodyIds.size(); ++i) {
        const bool found = !bodies.poses[i].empty();
        out += "[" + std::to_string(i) +
               (found ? " 1.000 6 2]" + bodies.poses[i] : " -1.000 6 2]" + std::string(kEmptyPose));
        out += "[" + std::to_string(buttonMask(records[i])) + " " + axisText(records[i].joystickX) + " " +
               axisText(records[i].joystickY) + "] ";
    }
    return out + "\r\n";
}

// The frame as the rules state it: split at line feeds, one carriage return
// removed, empty and lone carriage return lines dropped.
std::string plainRewrite(std::string_view frame, const RelayConfig& config, const ControllerRecords& records) {
    PlainBodies bodies{std::vector<std::string>(config.bodyIds.size()), ""};
    std::string out;
    for (std::string line : split(frame, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string identifier = split(line, " ")[0];
        if (identifier == "6dcal") {
            raiseCalCount(out, line, config.destId);
        } else if (identifier == "6d") {
            out += plainBodyLine(line, config, bodies);
        } else if (line.empty() || line == "\r") {
            continue;
        } else {
            out += line;
        }
        out += "\r\n";
    }
    return out + plainDeviceRecord(config, records, bodies);
}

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

INSTANTIATE_TEST_SUITE_P(Selections, RelayFrameScan,
                         testing::Values(Selection{false, 0, false}, Selection{true, 0, false},
                                         Selection{true, 1, false}, Selection{true, 0, true}),
                         [](const testing::TestParamInfo<Selection>& info) {
                             const Selection& s = info.param;
                             if (!s.switchEnabled) return std::string("no_switching");
                             return s.viewerActive ? std::string("viewer") : "source_" + std::to_string(s.srcIndex);
                         });

}  // namespace
