// Loading of RelayConfig from an INI file: see config_loader.h. Depends on inih
// only; knows nothing of the platform.
#include "config_loader.h"

#include "ini_line_limit.h"
#include "text_helpers.h"

#include <INIReader.h>

namespace {

std::vector<std::int32_t> toIntegers(const std::vector<std::string>& texts)
{
    std::vector<std::int32_t> values;
    values.reserve(texts.size());
    for (const std::string& text : texts)
        values.push_back(atoiValue(text));
    return values;
}

std::vector<std::string> splitUnlessEmpty(const std::string& text)
{
    return text.empty() ? std::vector<std::string>{} : split(text, ",");
}

}

void loadRelayConfig(RelayConfig& config, const std::string& fileName)
{
    // Lists of many destinations or ids make long lines; the reader's default
    // of 200 characters would cut them. Must be set before the reader exists.
    setIniLineLimit(20000);
    const INIReader reader(fileName);

    config.listenPort = static_cast<std::int32_t>(reader.GetInteger("UDP LISTENING", "port", 0));
    config.sendIp = reader.Get("UDP SEND", "ip", "");
    config.sendPort = static_cast<std::int32_t>(reader.GetInteger("UDP SEND", "port", 0));
    config.sendIps = splitUnlessEmpty(reader.Get("UDP SEND", "ips", ""));
    config.sendPorts = splitUnlessEmpty(reader.Get("UDP SEND", "ports", ""));
    config.destinations.clear();
    config.comPorts = split(reader.Get("COM PORT", "ports", ""), ",");
    config.bodyIds = toIntegers(split(reader.Get("BODYIDS", "ART", "0"), ","));
    config.srcIds = toIntegers(split(reader.Get("SRC_IDS", "ART", "0"), ","));
    config.switchEnabled = config.srcIds.size() >= 2;
    for (const std::int32_t id : config.srcIds) {
        if (id == 0)
            config.switchEnabled = false;
    }
    config.destId = static_cast<std::int32_t>(reader.GetInteger("DEST_ID", "ART", 0));
    if (config.destId == 0)
        config.switchEnabled = false;
    config.viewerEnable = static_cast<std::int32_t>(reader.GetInteger("FixedViewer", "enable", 0));
    config.viewerPos = splitUnlessEmpty(reader.Get("FixedViewer", "pos", ""));
    config.viewerRot = splitUnlessEmpty(reader.Get("FixedViewer", "rot", ""));
    config.viewerActive.store(false, std::memory_order_relaxed);
    config.srcIndex.store(0, std::memory_order_relaxed);
}
