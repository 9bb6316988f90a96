// RelayConfig validation: see relay_config.h.
#include "relay/setup/relay_config.h"

#include "relay/setup/console_output.h"
#include "relay/setup/text_helpers.h"
#include "relay/tracking/ipv4_address.h"

#include <cctype>
#include <regex>
#include <string>

namespace skerrit::setup {

using tracking::parseIpv4;

bool isIpAddress(std::string_view text) {
    static const std::regex pattern(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)", std::regex::ECMAScript);
    return std::regex_match(text.begin(), text.end(), pattern);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` past a run of digits; false when there is none.
bool skipDigits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
}

}  // namespace

// The language of -?\d+(\.\d+)? scanned in one pass: a regular expression
// engine recurses per character here and overflows a thread's stack (1 MB
// on Windows) on a long number.
bool isViewerNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    if (!skipDigits(text, at)) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!skipDigits(text, at)) return false;
    }
    return at == text.size();
}

bool isSerialPortName(std::string_view name) {
    return (!name.empty() && name.front() == '/') || comPortNumber(name) > 0;
}

namespace {

// One [FixedViewer] list: first its count, then every number, each bad number
// reported on a line of its own. Both lists share the texts.
bool viewerListValid(const std::vector<std::string>& numbers, std::size_t count, std::ostream& out) {
    if (numbers.size() != count) {
        printLine(out, "[FixedViewer] pos error.");
        return false;
    }
    bool valid = true;
    for (const std::string& number : numbers) {
        if (!isViewerNumber(number)) {
            printLine(out, "[FixedViewer] pos data error.");
            valid = false;
        }
    }
    return valid;
}

}  // namespace

bool RelayConfig::validate(std::ostream& out) {
    if (!sendIp.empty() && sendPort != 0) {
        if (!isIpAddress(sendIp) || static_cast<std::uint32_t>(sendPort) >= 65535) {
            printLine(out, "[UDP SEND] ip or port error.");
            return false;
        }
    }

    if (sendIps.size() != sendPorts.size()) {
        printLine(out, "[UDP SEND] ips count dont match ports count.");
        return false;
    }
    for (std::size_t i = 0; i < sendIps.size(); ++i) {
        const std::int32_t port = atoiValue(sendPorts[i]);
        if (!isIpAddress(sendIps[i]) || port <= 0 || port >= 65535) {
            printLine(out, "[UDP SEND] ips or ports error.");
            return false;
        }
        destinations.push_back(Destination{sendIps[i], port});
    }

    if (!addedKeysValid(out)) return false;

    // The rotation is looked at only when the position passed.
    if (viewerEnable == 1 && !(viewerListValid(viewerPos, 3, out) && viewerListValid(viewerRot, 9, out)))
        viewerEnable = 0;

    if (!controllersValid(out)) return false;
    endpoints = resolveEndpoints(*this);
    return true;
}

// The keys this relay added to the file: a wrong value is said, not ignored
// or guessed at. Addresses must be exactly what they will be used as.
bool RelayConfig::addedKeysValid(std::ostream& out) const {
    if (!valueErrors.empty()) {
        printLine(out, valueErrors.front());
        return false;
    }
    if (sendTtl < 0 || sendTtl > 255) {
        printLine(out, "[UDP SEND] ttl error: " + std::to_string(sendTtl) + " is not 0 to 255.");
        return false;
    }
    if (!listenInterface.empty() && !isExactAddress(listenInterface)) {
        printLine(out, "[UDP LISTENING] interface error: not an IPv4 address.");
        return false;
    }
    if (!sendInterface.empty() && !isExactAddress(sendInterface)) {
        printLine(out, "[UDP SEND] interface error: not an IPv4 address.");
        return false;
    }
    for (const std::string& sender : commandIps) {
        if (!isExactAddress(sender)) {
            printLine(out, "[UDP LISTENING] commandips error: \"" + sender + "\" is not an IPv4 address.");
            return false;
        }
    }
    if (maxRate < 0) {
        printLine(out, "[UDP LISTENING] maxrate error: frames a second, 0 for no limit.");
        return false;
    }
    return true;
}

// Every controller needs a port and a body; the first that has not is said.
bool RelayConfig::controllersValid(std::ostream& out) const {
    if (comPorts.size() != bodyIds.size()) {
        printLine(out, "[COM PORT] ports count (" + std::to_string(comPorts.size()) +
                           ") dont match [BODYIDS] ART count (" + std::to_string(bodyIds.size()) + ").");
        return false;
    }
    for (std::size_t i = 0; i < comPorts.size(); ++i) {
        if (comPorts[i].empty()) {
            printLine(out, "[COM PORT] ports error: entry " + std::to_string(i + 1) + " names no serial port.");
            return false;
        }
        if (!isSerialPortName(comPorts[i])) {
            printLine(out, "[COM PORT] ports error: \"" + comPorts[i] +
                               "\" is not a serial port (COM and a number, or a device path).");
            return false;
        }
        if (bodyIds[i] == 0) {
            printLine(out, "[BODYIDS] ART error: entry " + std::to_string(i + 1) + " is 0; body ids count from 1.");
            return false;
        }
    }
    return true;
}

bool isExactAddress(std::string_view text) {
    std::uint32_t ignored = 0;
    return parseIpv4(text, ignored);
}

}  // namespace skerrit::setup
