// The relay's controller link: the byte stream of a controller cut into lines
// and applied to its record and to the source selection. The same bytes fed in
// random chunk sizes must give the same lines, records and selection as fed
// in one piece. Control bytes: the configuration and the chunk seed.
#include "tests/fuzz/fuzz_input.h"

#include "relay/controller/controller_line.h"
#include "relay/controller/controller_record.h"
#include "relay/controller/line_assembler.h"
#include "relay/setup/relay_config.h"

#include <cstdint>
#include <string>
#include <vector>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;

namespace {

void configure(RelayConfig& config, std::uint8_t flags) {
    config.comPorts = {"COM1", "COM2"};
    config.bodyIds = {1, 2};
    // 0, 1, 2 or 3 source bodies: switching needs 2 or more.
    const std::size_t sources = flags & 3;
    config.srcIds.clear();
    for (std::size_t i = 0; i < sources; ++i) config.srcIds.push_back(static_cast<std::int32_t>(i + 1));
    config.destId = 9;
    config.switchEnabled = sources >= 2;
    config.viewerEnable = (flags & 4) != 0 ? 1 : 0;
    config.viewerPos = {"0", "1600", "0"};
    config.viewerRot = {"1", "0", "0", "0", "1", "0", "0", "0", "1"};
}

struct Run {
    RelayConfig config;
    ControllerRecords records{2};
    LineAssembler lines[2];
    std::vector<std::string> seen;

    void feed(std::size_t controller, std::string_view bytes) {
        lines[controller].feed(bytes, [&](std::string_view line) {
            FUZZ_CHECK(!line.empty() && line.size() <= LineAssembler::kMaxFragment);
            seen.emplace_back(line);
            parseControllerLine(config, config.selection, records, controller, line);
            // The selection always names a source body, or the viewer when it is enabled.
            if (config.switchEnabled) {
                FUZZ_CHECK(config.selection.srcIndex.load() < config.srcIds.size());
                FUZZ_CHECK(!config.selection.viewerActive.load() || config.viewerEnable == 1);
            }
        });
    }
};

bool sameRecord(const ControllerRecord& a, const ControllerRecord& b) {
    for (std::size_t k = 0; k < a.keys.size(); ++k) {
        if (a.keys[k].load() != b.keys[k].load()) return false;
    }
    return a.joystickX.load() == b.joystickX.load() && a.joystickY.load() == b.joystickY.load();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::uint8_t seed = input.byte();
    const std::string_view bytes = input.rest();
    // Bit 3 of the flags: the second controller gets the stream too, after the first.
    const std::size_t controllers = (flags & 8) != 0 ? 2 : 1;

    Run whole;
    Run chunked;
    configure(whole.config, flags);
    configure(chunked.config, flags);

    ChunkSizes chunks(seed);
    for (std::size_t c = 0; c < controllers; ++c) {
        whole.feed(c, bytes);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = chunks.next(bytes.size() - at);
            chunked.feed(c, bytes.substr(at, length));
            at += length;
        }
    }

    // A line end completes what each assembler still carries, so the carried
    // fragments (bounded by the line-length check above) are compared too.
    for (std::size_t c = 0; c < controllers; ++c) {
        whole.feed(c, "\r\n");
        chunked.feed(c, "\r\n");
    }
    FUZZ_CHECK(whole.seen == chunked.seen);
    for (std::size_t c = 0; c < 2; ++c) FUZZ_CHECK(sameRecord(whole.records[c], chunked.records[c]));
    FUZZ_CHECK(whole.config.selection.srcIndex.load() == chunked.config.selection.srcIndex.load());
    FUZZ_CHECK(whole.config.selection.viewerActive.load() == chunked.config.selection.viewerActive.load());
    return 0;
}
