// The relay's frame rewriting through its public entry point only (the
// received datagram's frame text in, the frame sent on out), under several
// configurations: ids at the 32-bit limits, the fixed viewer selected or not,
// controllers at their extreme values, each frame also against the plain
// rules read line by line. Datagrams up to 64 KB.
// Control bytes: the configuration, the selection and the controller values.
#include "tests/fuzz/fuzz_input.h"

#include "relay/controller/controller_record.h"
#include "relay/setup/relay_config.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"
#include "tests/relay/plain_frame_rewrite.h"

#include <cstdint>
#include <limits>
#include <string>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Setup {
    std::vector<std::int32_t> bodyIds;  // never 0 (the configuration refuses it)
    std::vector<std::int32_t> srcIds;
    std::int32_t destId;
};

// What a loaded and validated config.ini can hold.
const Setup kSetups[] = {
    {{2}, {1, 2}, 3},
    {{1, 5, 9}, {2, 3, 4}, 4},
    {{kMax}, {kMax, 1}, kMax},
    {{kMin, -1}, {kMin, kMax}, kMin},
    {{1}, {-5, 7}, -1},
    {{3}, {1}, 4},        // one source: no switching
    {{1, 2}, {1, 2}, 0},  // no destination: no switching
    {{kMax, kMin, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8}, 100},
};

const std::int32_t kJoystick[] = {0, 1, -1, 100, -100, 12345, kMax, kMin};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const Setup& setup = kSetups[input.byte() % std::size(kSetups)];
    const std::uint8_t selection = input.byte();
    const std::uint8_t controls = input.byte();

    RelayConfig config;
    config.bodyIds = setup.bodyIds;
    config.comPorts.assign(setup.bodyIds.size(), "COM1");
    config.srcIds = setup.srcIds;
    config.destId = setup.destId;
    config.switchEnabled = setup.srcIds.size() >= 2 && setup.destId != 0;
    config.viewerEnable = (selection & 0x80) != 0 ? 1 : 0;
    config.viewerPos = {"0", "1600.5", "-0"};
    config.viewerRot = {"1", "0", "0", "0", "1", "0", "0", "0", "1"};
    config.selection.viewerActive = config.viewerEnable == 1 && (selection & 0x40) != 0;
    config.selection.srcIndex = (selection & 0x3f) % setup.srcIds.size();

    ControllerRecords records(setup.bodyIds.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].joystickX = kJoystick[(controls + i) % std::size(kJoystick)];
        records[i].joystickY = kJoystick[(controls / 8 + i) % std::size(kJoystick)];
        for (std::size_t k = 0; k < 6; ++k) records[i].keys[k] = ((controls >> k) & 1) != 0;
    }

    FrameRewriter rewriter(config, records);
    const std::string_view frame = frameText(input.rest());
    const std::string sent(rewriter.rewriteFrame(frame));

    // Every line, the input-device record last among them, ends with CR LF;
    // nothing else carries a line feed.
    FUZZ_CHECK(sent.size() >= 2 && sent.ends_with("\r\n"));
    for (std::size_t at = sent.find('\n'); at != std::string::npos; at = sent.find('\n', at + 1))
        FUZZ_CHECK(at > 0 && sent[at - 1] == '\r');
    FUZZ_CHECK(sent.find('\0') == std::string::npos);
    const std::size_t lastLine = sent.rfind("\r\n", sent.size() - 3);
    const std::size_t recordStart = lastLine == std::string::npos ? 0 : lastLine + 2;
    FUZZ_CHECK(sent.compare(recordStart, 5, "6df2 ") == 0);

    // The same bytes as the rules read line by line and piece by piece.
    FUZZ_CHECK(sent == plainrules::plainRewrite(frame, config, records));

    // Nothing carries over from one frame to the next.
    FUZZ_CHECK(rewriter.rewriteFrame(frame) == sent);
    return 0;
}
