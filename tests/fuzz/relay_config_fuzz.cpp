// The relay's config.ini: loaded through inih, validated, and turned into the
// destination list, as the relay does at start. The input is the file.
#include "tests/fuzz/fuzz_input.h"

#include "relay/setup/config_loader.h"
#include "relay/setup/relay_config.h"
#include "relay/tracking/relay_server.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

// One in-memory file, rewritten for every input, named through /proc.
const std::string& configFile() {
    static const std::string name = [] {
        const int fd = memfd_create("config.ini", 0);
        if (fd < 0) fuzzFailure("memfd_create");
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return name;
}

void writeConfig(std::string_view text) {
    const int fd = std::stoi(configFile().substr(configFile().rfind('/') + 1));
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeConfig(std::string_view(reinterpret_cast<const char*>(data), size));

    RelayConfig config;
    loadRelayConfig(config, configFile());
    FUZZ_CHECK(config.selection.srcIndex.load() == 0 && !config.selection.viewerActive.load());
    if (config.switchEnabled) {
        FUZZ_CHECK(config.srcIds.size() >= 2 && config.destId != 0);
        for (const std::int32_t id : config.srcIds) FUZZ_CHECK(id != 0);
    }

    std::ostringstream texts;
    const bool valid = config.validate(texts);
    // Every text is one whole line.
    FUZZ_CHECK(texts.str().empty() || texts.str().back() == '\n');
    if (!valid) return 0;

    FUZZ_CHECK(config.comPorts.size() == config.bodyIds.size());
    for (const std::int32_t id : config.bodyIds) FUZZ_CHECK(id != 0);
    FUZZ_CHECK(config.destinations.size() == config.sendIps.size());
    if (config.viewerEnable == 1) FUZZ_CHECK(config.viewerPos.size() == 3 && config.viewerRot.size() == 9);

    const std::vector<Ipv4Endpoint> list = buildDestinationList(config);
    FUZZ_CHECK(list.size() <= config.destinations.size() + 1);
    for (const Ipv4Endpoint& endpoint : list) FUZZ_CHECK(endpoint.port >= 1 && endpoint.port <= 65534);
    // validate read the same destinations, once, for the relay to use.
    FUZZ_CHECK(config.endpoints.destinations.size() == list.size());

    // A second load into the same record gives the same record.
    RelayConfig again;
    loadRelayConfig(again, configFile());
    FUZZ_CHECK(again.comPorts == config.comPorts && again.bodyIds == config.bodyIds && again.srcIds == config.srcIds &&
               again.sendIps == config.sendIps);
    return 0;
}
