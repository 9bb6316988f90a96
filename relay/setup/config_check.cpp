// The configuration check: see config_check.h.
#include "relay/setup/config_check.h"

#include "relay/controller/serial_port.h"
#include "relay/setup/config_loader.h"
#include "relay/setup/console_output.h"
#include "relay/tracking/ipv4_address.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace skerrit::setup {

using controller::serialDevicePath;
using tracking::formatIpv4;
using tracking::Ipv4Endpoint;
using tracking::isMulticast;
using tracking::parseIpv4;

namespace {

// An empty list gives an empty string. The list {"a", "b"} with ", " gives "a, b".
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string listeningLine(const RelayConfig& config) {
    // A port outside 16 bits is shown as it would be used. For example, 70000 & 0xFFFF is 4464,
    // and the line then adds "(the low 16 bits of 70000)".
    const int port = config.listenPort & 0xFFFF;
    std::string line = "listening: UDP port " + std::to_string(port);
    if (port != config.listenPort) line += " (the low 16 bits of " + std::to_string(config.listenPort) + ")";
    line += " on all addresses";
    const RelayEndpoints& endpoints = config.endpoints;
    // The group part appears only when a listen group is set. The interface is named only when one
    // is configured.
    if (endpoints.listenGroup) {
        line += ", group " + formatIpv4(*endpoints.listenGroup) + " joined on ";
        line += endpoints.listenInterface ? "interface " + formatIpv4(*endpoints.listenInterface)
                                          : "the system's interface";
    }
    return line;
}

// Every destination the relay sends to, and each one written in the file
// that it leaves out because its address does not convert (looked up in the
// texts once more: the endpoints hold only what is used).
void addDestinationLines(const RelayConfig& config, std::vector<std::string>& lines) {
    std::vector<std::string> names;
    bool multicast = false;
    for (const Ipv4Endpoint& d : config.endpoints.destinations) {
        names.push_back(formatEndpoint(d));
        // The multicast flag comes from the converted endpoints. It alone decides whether the ttl
        // line below is printed.
        multicast = multicast || isMulticast(d.address);
    }
    lines.push_back("destinations: " + (names.empty() ? std::string("none") : joined(names, ", ")));
    std::vector<std::pair<std::string, std::int32_t>> written;
    // The single sendIp/sendPort destination counts only when both are set: a sendPort of 0 leaves
    // it out even with an address.
    if (!config.sendIp.empty() && config.sendPort != 0) written.emplace_back(config.sendIp, config.sendPort);
    for (const Destination& d : config.destinations) written.emplace_back(d.ip, d.port);
    for (const auto& [ip, port] : written) {
        std::uint32_t address = 0;
        // Only entries whose address fails to parse get a line. The port is printed as written in
        // the file.
        if (!parseIpv4(ip, address))
            lines.push_back("destination " + ip + ":" + std::to_string(port) + " left out: not an address");
    }
    if (multicast) {
        const std::optional<std::uint32_t>& from = config.endpoints.sendInterface;
        lines.push_back("multicast: ttl " + std::to_string(config.sendTtl) + ", sent from " +
                        (from ? "interface " + formatIpv4(*from) : "the system's interface"));
    }
}

// The device is shown where the name leads elsewhere (COM1 to /dev/ttyS0),
// not where it is only the name in another namespace (\\.\COM1).
std::string controllerLine(std::size_t index, const std::string& name, std::int32_t body, DevicePathOf devicePath) {
    std::string line = "controller " + std::to_string(index + 1) + ": " + name;
    const std::string device = devicePath(name);
    // An empty name is found in any device path, so it never shows a device.
    if (device.find(name) == std::string::npos) line += " (" + device + ")";
    return line + ", body " + std::to_string(body);
}

std::string commandSendersLine(const RelayEndpoints& endpoints) {
    // When commands are restricted, the listed senders follow, joined by ", ".
    if (!endpoints.commandsRestricted) return "commandips: none, commands act from any sender";
    std::vector<std::string> senders;
    for (const std::uint32_t sender : endpoints.commandSenders) senders.push_back(formatIpv4(sender));
    return "commandips: " + joined(senders, ", ");
}

std::string switchingLine(const RelayConfig& config) {
    if (!config.switchEnabled) return "source switching: off";
    std::vector<std::string> ids;
    for (const std::int32_t id : config.srcIds) ids.push_back(std::to_string(id));
    // Only a viewerEnable of exactly 1 adds "fixed viewer".
    return "source switching: bodies " + joined(ids, ", ") + (config.viewerEnable == 1 ? ", fixed viewer" : "") +
           ", published as body " + std::to_string(config.destId);
}

}  // namespace

// devicePath is passed in rather than called directly; runConfigCheck supplies serialDevicePath.
std::vector<std::string> effectiveConfigLines(const RelayConfig& config, DevicePathOf devicePath) {
    std::vector<std::string> lines{listeningLine(config)};
    addDestinationLines(config, lines);
    // Ports and body ids are paired by index, and the loop stops at the shorter list. A port
    // without a body id, or a body id without a port, gets no line.
    for (std::size_t i = 0; i < config.comPorts.size() && i < config.bodyIds.size(); ++i)
        lines.push_back(controllerLine(i, config.comPorts[i], config.bodyIds[i], devicePath));
    lines.push_back(commandSendersLine(config.endpoints));
    // A status or maxRate of 0 or below reads as off.
    lines.push_back(config.status > 0 ? "status: a line every " + std::to_string(config.status) + " s"
                                      : std::string("status: off"));
    lines.push_back(config.maxRate > 0 ? "maxrate: " + std::to_string(config.maxRate) + " frames a second"
                                       : std::string("maxrate: no limit"));
    lines.push_back(switchingLine(config));
    return lines;
}

int runConfigCheck(const std::string& configFile, std::ostream& out) {
    RelayConfig config;
    // The same lines a start prints for a file it cannot use.
    const std::string unreadable = loadRelayConfig(config, configFile);
    if (!unreadable.empty()) printLine(out, unreadable);
    // Because of the short-circuit, validate runs only when loading succeeded. Both failures end
    // with the same "ConfigFile Error." and code 1.
    if (!unreadable.empty() || !config.validate(out)) {
        printLine(out, "ConfigFile Error.");
        return 1;
    }
    printLine(out, "Read ConfigFile successful.");
    std::error_code error;
    // If the absolute path cannot be formed, the name is printed as given.
    const std::filesystem::path path = std::filesystem::absolute(configFile, error);
    printLine(out, "config file: " + (error ? configFile : path.string()));
    for (const std::string& line : effectiveConfigLines(config, serialDevicePath)) printLine(out, line);
    // A successful check returns 0 after the last effective line.
    return 0;
}

}  // namespace skerrit::setup
