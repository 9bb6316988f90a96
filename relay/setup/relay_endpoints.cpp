// The addresses of RelayConfig read from their texts once: see relay_config.h.
// Platform-free; the conversion is ipv4_address.h's, the same for every
// platform's sockets.
#include "relay/setup/relay_config.h"

namespace skerrit::setup {

using tracking::Ipv4Endpoint;
using tracking::isMulticast;
using tracking::parseIpv4;

namespace {

// An address key's value; nothing when the key is empty or does not convert.
std::optional<std::uint32_t> optionalAddress(const std::string& text) {
    std::uint32_t address = 0;
    if (text.empty() || !parseIpv4(text, address)) return std::nullopt;
    return address;
}

}  // namespace

std::vector<Ipv4Endpoint> buildDestinationList(const RelayConfig& config) {
    std::vector<Ipv4Endpoint> list;
    const auto add = [&list](const std::string& ip, std::int32_t port) {
        Ipv4Endpoint endpoint;
        endpoint.port = static_cast<std::uint16_t>(port & 0xFFFF);
        // An address that does not convert would go to 0.0.0.0, which is the
        // local host here: leave it out so that it fails silently everywhere.
        if (parseIpv4(ip, endpoint.address)) list.push_back(endpoint);
    };
    if (!config.sendIp.empty() && config.sendPort != 0) add(config.sendIp, config.sendPort);
    for (const Destination& destination : config.destinations) add(destination.ip, destination.port);
    return list;
}

RelayEndpoints resolveEndpoints(const RelayConfig& config) {
    RelayEndpoints endpoints;
    endpoints.destinations = buildDestinationList(config);
    const std::optional<std::uint32_t> listening = optionalAddress(config.listenIp);
    if (listening && isMulticast(*listening)) endpoints.listenGroup = listening;
    endpoints.listenInterface = optionalAddress(config.listenInterface);
    endpoints.sendInterface = optionalAddress(config.sendInterface);
    endpoints.commandsRestricted = !config.commandIps.empty();
    for (const std::string& ip : config.commandIps) {
        if (const std::optional<std::uint32_t> sender = optionalAddress(ip))
            endpoints.commandSenders.push_back(*sender);
    }
    return endpoints;
}

}  // namespace skerrit::setup
