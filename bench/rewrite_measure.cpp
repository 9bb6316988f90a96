// In-process measurement of the frame rewriting: see rewrite_measure.h.
#include "bench/rewrite_measure.h"

#include <chrono>
#include <cstdint>
#include <string_view>

#include "bench/allocation_counter.h"
#include "relay/controller/controller_record.h"
#include "relay/setup/relay_config.h"
#include "relay/tracking/frame_rewriter.h"
#include "tools/tracker/tracking_frame.h"

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace bench {

// Counter and time are fixed, so calls differ only in the number of bodies and markers.
std::string trackingFrame(int bodies, int markers) {
    tools::FrameOptions options;
    options.bodies = bodies;
    options.markers = markers;
    return tools::buildTrackingFrame(1021, 17.0, options);
}

// Pads "6d 1 " with '[' up to `bytes`. Fewer than five bytes truncate the head instead: 3 gives
// "6d ".
std::string hostileFrame(std::size_t bytes) {
    std::string frame = "6d 1 ";
    frame.resize(bytes, '[');
    return frame;
}

namespace {

// The head appears once, then `unit` `times` times; a non-positive `times` leaves only the head.
std::string repeated(std::string_view head, std::string_view unit, int times) {
    std::string frame(head);
    for (int i = 0; i < times; ++i) frame.append(unit);
    return frame;
}

// `times` units, each the next of `units` in a fixed pseudo-random order, so
// that no line or entry is the copy of the one before.
std::string varied(std::string_view head, const std::vector<std::string_view>& units, int times) {
    std::string frame(head);
    // A fixed seed makes every call, and every run of the program, build the same frame.
    std::uint32_t state = 12345;
    std::size_t last = units.size();
    for (int i = 0; i < times; ++i) {
        // uint32 wraparound makes this step arithmetic modulo 2^32. Using the high bits avoids the
        // short cycles of the low bits.
        state = state * 1103515245u + 12345u;
        std::size_t pick = (state >> 16) % units.size();
        // Bumping a repeat to the next unit keeps neighbours different whenever there are two or
        // more units. `last` starts at units.size(), which no pick can equal, so the first pick is
        // never bumped.
        if (pick == last) pick = (pick + 1) % units.size();
        frame.append(units[pick]);
        last = pick;
    }
    return frame;
}

}  // namespace

// Most shapes come near 60,000 bytes, so ns per byte compares like with like. For example, 10,000
// x "6d 0\r\n" is 60,000 bytes, 6,500 x "6dcal 9\r\n" is 58,500, and "6d 10000 " plus 10,000 x
// "[][][]" is 60,009.
std::vector<Shape> hostileShapes() {
    return {{"\"6d 1 [[[[...\" (60 KB)", hostileFrame(60000)},
            {"60 KB of line feeds", std::string(60000, '\n')},
            {"10,000 x \"6d 0\\r\\n\"", repeated("", "6d 0\r\n", 10000)},
            {"6,500 x \"6dcal 9\\r\\n\"", repeated("", "6dcal 9\r\n", 6500)},
            {"10,000 tiny bodies \"[][][]\"", repeated("6d 10000 ", "[][][]", 10000)},
            {"10,000 x \"\\r\\n\"", repeated("", "\r\n", 10000)},
            {"30,000 empty lines, LF, CR LF, CR CR LF mixed", varied("", {"\n", "\r\n", "\r\r\n"}, 30000)},
            {"10,000 records \"6d 0\" ... \"6d 9\" mixed",
             varied("",
                    {"6d 0\r\n", "6d 1\r\n", "6d 2\r\n", "6d 3\r\n", "6d 4\r\n", "6d 5\r\n", "6d 6\r\n", "6d 7\r\n",
                     "6d 8\r\n", "6d 9\r\n"},
                    10000)},
            {"10,000 lines \"x\" ... \"z\" mixed, LF only", varied("", {"x\n", "y\n", "z\n"}, 30000)},
            {"8,500 tiny bodies \"[0][][]\" ... \"[9][][]\" mixed",
             varied("6d 8500 ",
                    {"[0][][]", "[1][][]", "[2][][]", "[3][][]", "[4][][]", "[5][][]", "[6][][]", "[7][][]", "[8][][]",
                     "[9][][]"},
                    8500)}};
}

namespace {

// Two controllers on bodies 1 and 2; key 6 switches between bodies 2 and 3
// published as body 5.
void benchConfig(RelayConfig& config, ControllerRecords& records) {
    config.bodyIds = {1, 2};
    config.srcIds = {2, 3};
    config.destId = 5;
    config.switchEnabled = true;
    config.viewerEnable = 1;
    config.viewerPos = {"0", "1600", "0"};
    config.viewerRot = {"1", "0", "0", "0", "1", "0", "0", "0", "1"};
    // Writes records 0 and 1, so `records` must hold at least two; measureBeside makes exactly
    // two.
    records[0].keys[0] = true;
    records[0].joystickX = 57;
    records[1].joystickY = -100;
}

// Rounds of about a millisecond of one frame over and over; the best round
// is the figure, since on a shared machine other processes only ever add time.
class Rounds {
public:
    Rounds(FrameRewriter& rewriter, const std::string& frame) : rewriter_(rewriter), frame_(frame) {
        // This first rewrite is outside any round, so the allocations of initial buffer growth are
        // not counted per frame.
        sink_ = rewriter_.rewriteFrame(frame_).size();  // grows the buffers once
    }
    void run() {
        using Clock = std::chrono::steady_clock;
        const std::uint64_t allocationsBefore = allocationCount();
        const auto start = Clock::now();
        for (long long i = 0; i < perRound_; ++i) sink_ += rewriter_.rewriteFrame(frame_).size();
        const double nanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        // allocationCount covers the whole process, so allocations by any other thread during a
        // round are counted too.
        allocations_ += allocationCount() - allocationsBefore;
        frames_ += perRound_;
        const double each = nanos / static_cast<double>(perRound_);
        if (best_ == 0 || each < best_) best_ = each;
        // The round size doubles until a round takes at least 1 ms, up to 2^20 frames. At 300 ns
        // per frame, 2,048 frames take 0.61 ms and double to 4,096, which take 1.23 ms and stay.
        if (nanos < 1e6 && perRound_ < (1 << 20)) perRound_ *= 2;
    }
    RewriteFigure figure() const {
        RewriteFigure figure;
        figure.bytes = frame_.size();
        figure.nanosPerFrame = best_;
        // The allocation figure averages over every frame of every round, not just the best round.
        // frames_ is nonzero because measureBeside always runs at least three rounds.
        figure.allocationsPerFrame = static_cast<double>(allocations_) / static_cast<double>(frames_);
        // Keeps the work from being optimised away.
        if (sink_ == 1) figure.bytes = 1;
        return figure;
    }

private:
    FrameRewriter& rewriter_;
    const std::string& frame_;
    std::size_t sink_ = 0;
    long long perRound_ = 1;
    long long frames_ = 0;
    std::uint64_t allocations_ = 0;
    double best_ = 0;
};

}  // namespace

// One rewriter is shared, and the two frames alternate round by round, so a change in load falls
// on both alike. `reference` and `frame` must outlive the Rounds, which hold references to them.
FramePair measureBeside(const std::string& reference, const std::string& frame, double seconds) {
    RelayConfig config;
    ControllerRecords records(2);
    benchConfig(config, records);
    FrameRewriter rewriter(config, records);
    Rounds referenceRounds(rewriter, reference);
    Rounds frameRounds(rewriter, frame);
    using Clock = std::chrono::steady_clock;
    const auto budget = std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    // The `round < 3` term guarantees three rounds of each even when the budget is tiny.
    for (int round = 0; Clock::now() - start < budget || round < 3; ++round) {
        referenceRounds.run();
        frameRounds.run();
    }
    return {referenceRounds.figure(), frameRounds.figure()};
}

}  // namespace bench
