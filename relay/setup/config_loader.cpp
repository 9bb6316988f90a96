// Loading of RelayConfig from an INI file: see config_loader.h. Depends on inih
// only; knows nothing of the platform.
#include "relay/setup/config_loader.h"

#include "relay/setup/ini_line_limit.h"
#include "relay/setup/text_helpers.h"

#include <INIReader.h>

#include <algorithm>
#include <limits>

namespace {

// The reader gives a long; the record holds 32 bits. Values beyond that range
// stay at its ends instead of wrapping: 4294972297 must not become 5001.
std::int32_t integerValue(const INIReader& reader, const char* section, const char* key, long fallback = 0) {
    const long value = reader.GetInteger(section, key, fallback);
    return static_cast<std::int32_t>(
        std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::vector<std::int32_t> toIntegers(const std::vector<std::string>& texts) {
    std::vector<std::int32_t> values;
    values.reserve(texts.size());
    for (const std::string& text : texts) values.push_back(atoiValue(text));
    return values;
}

std::vector<std::string> splitUnlessEmpty(const std::string& text) {
    return text.empty() ? std::vector<std::string>{} : split(text, ",");
}

}  // namespace

void loadRelayConfig(RelayConfig& config, const std::string& fileName) {
    // Lists of many destinations or ids make long lines; the reader's default
    // of 200 characters would cut them. Must be set before the reader exists.
    setIniLineLimit(20000);
    const INIReader reader(fileName);

    config.listenPort = integerValue(reader, "UDP LISTENING", "port");
    config.listenIp = reader.Get("UDP LISTENING", "ip", "");
    config.commandIps = splitUnlessEmpty(reader.Get("UDP LISTENING", "commandips", ""));
    config.listenInterface = reader.Get("UDP LISTENING", "interface", "");
    config.maxRate = integerValue(reader, "UDP LISTENING", "maxrate");
    config.sendIp = reader.Get("UDP SEND", "ip", "");
    config.sendPort = integerValue(reader, "UDP SEND", "port");
    config.sendTtl = integerValue(reader, "UDP SEND", "ttl", 1);
    config.sendInterface = reader.Get("UDP SEND", "interface", "");
    config.sendIps = splitUnlessEmpty(reader.Get("UDP SEND", "ips", ""));
    config.sendPorts = splitUnlessEmpty(reader.Get("UDP SEND", "ports", ""));
    config.destinations.clear();
    config.comPorts = split(reader.Get("COM PORT", "ports", ""), ",");
    config.bodyIds = toIntegers(split(reader.Get("BODYIDS", "ART", "0"), ","));
    config.srcIds = toIntegers(split(reader.Get("SRC_IDS", "ART", "0"), ","));
    config.switchEnabled = config.srcIds.size() >= 2;
    for (const std::int32_t id : config.srcIds) {
        if (id == 0) config.switchEnabled = false;
    }
    config.destId = integerValue(reader, "DEST_ID", "ART");
    config.status = integerValue(reader, "General", "status", 10);
    if (config.destId == 0) config.switchEnabled = false;
    config.viewerEnable = integerValue(reader, "FixedViewer", "enable");
    config.viewerPos = splitUnlessEmpty(reader.Get("FixedViewer", "pos", ""));
    config.viewerRot = splitUnlessEmpty(reader.Get("FixedViewer", "rot", ""));
    config.viewerActive.store(false, std::memory_order_relaxed);
    config.srcIndex.store(0, std::memory_order_relaxed);
}
