// Loading of RelayConfig from an INI file: see config_loader.h. Depends on inih
// only; knows nothing of the platform.
#include "relay/setup/config_loader.h"

#include "relay/setup/ini_line_limit.h"
#include "relay/setup/text_helpers.h"

#include <INIReader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace skerrit::setup {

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

bool isWholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A key this relay added takes exactly a decimal whole number: "5 a second"
// or "0x10" is a mistake to say, not a number to guess at. An absent or
// empty value gives `fallback`; a wrong one adds its line to `errors`.
std::int32_t strictInteger(const INIReader& reader, const char* section, const char* key, std::int32_t fallback,
                           std::vector<std::string>& errors) {
    const std::string text = reader.Get(section, key, "");
    if (text.empty()) return fallback;
    if (!isWholeNumber(text)) {
        errors.push_back(std::string("[") + section + "] " + key + " error: \"" + text + "\" is not a whole number.");
        return fallback;
    }
    // Beyond 32 bits it keeps to the range's ends, like the other numbers
    // (strtoll itself stops at the ends of its own range).
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// Why `fileName` cannot be read, in the system's words. Asked only after the
// reader failed to open it; the reader itself does not say.
std::string unreadableReason(const std::string& fileName) {
    errno = 0;
    std::FILE* file = std::fopen(fileName.c_str(), "r");
    const int error = errno;
    if (file != nullptr) {
        std::fclose(file);
        return "cannot read " + fileName;
    }
    return "cannot read " + fileName + ": " + (error != 0 ? std::generic_category().message(error) : "unknown error");
}

}  // namespace

std::string loadRelayConfig(RelayConfig& config, const std::string& fileName) {
    // Lists of many destinations or ids make long lines; the reader's default
    // of 200 characters would cut them. Must be set before the reader exists.
    setIniLineLimit(20000);
    const INIReader reader(fileName);
    config.valueErrors.clear();

    config.listenPort = integerValue(reader, "UDP LISTENING", "port");
    config.listenIp = reader.Get("UDP LISTENING", "ip", "");
    config.commandIps = splitUnlessEmpty(reader.Get("UDP LISTENING", "commandips", ""));
    config.listenInterface = reader.Get("UDP LISTENING", "interface", "");
    config.maxRate = strictInteger(reader, "UDP LISTENING", "maxrate", 0, config.valueErrors);
    config.sendIp = reader.Get("UDP SEND", "ip", "");
    config.sendPort = integerValue(reader, "UDP SEND", "port");
    config.sendTtl = strictInteger(reader, "UDP SEND", "ttl", 1, config.valueErrors);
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
    config.status = strictInteger(reader, "General", "status", 10, config.valueErrors);
    if (config.destId == 0) config.switchEnabled = false;
    config.viewerEnable = integerValue(reader, "FixedViewer", "enable");
    config.viewerPos = splitUnlessEmpty(reader.Get("FixedViewer", "pos", ""));
    config.viewerRot = splitUnlessEmpty(reader.Get("FixedViewer", "rot", ""));
    config.selection.reset();
    config.endpoints = RelayEndpoints();
    // -1: the file could not be opened (a line number tells a malformed
    // line, which is skipped as before).
    return reader.ParseError() == -1 ? unreadableReason(fileName) : std::string();
}

}  // namespace skerrit::setup
