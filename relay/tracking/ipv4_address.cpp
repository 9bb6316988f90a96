// IPv4 address text: see ipv4_address.h.
#include "relay/tracking/ipv4_address.h"

#include <bit>

namespace skerrit::tracking {

namespace {

// Network byte order is the order of the four groups in memory.
std::uint32_t networkOrder(std::uint32_t hostValue) {
    // On a little-endian host the four bytes are reversed, so this one swap converts both to and
    // from network order.
    if constexpr (std::endian::native == std::endian::little)
        return (hostValue >> 24) | (hostValue >> 8 & 0xFF00u) | (hostValue << 8 & 0xFF0000u) | (hostValue << 24);
    else
        return hostValue;
}

}  // namespace

bool parseIpv4(std::string_view text, std::uint32_t& address) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        const std::size_t start = i;
        std::uint32_t number = 0;
        // At most three digits are read per group, so "1234" stops after "123" and then fails at
        // the missing dot or at the trailing text.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            number = number * 10 + static_cast<std::uint32_t>(text[i++] - '0');
        const std::size_t digits = i - start;
        // "01" fails for its leading zero while "0" passes; "256" fails as over 255.
        if (digits == 0 || number > 255 || (digits > 1 && text[start] == '0')) return false;
        value = value << 8 | number;
    }
    if (i != text.size()) return false;
    address = networkOrder(value);
    return true;
}

bool isMulticast(std::uint32_t address) { return (networkOrder(address) >> 28) == 0xE; }

std::string formatIpv4(std::uint32_t address) {
    const std::uint32_t value = networkOrder(address);
    return std::to_string(value >> 24) + '.' + std::to_string(value >> 16 & 0xFF) + '.' +
           std::to_string(value >> 8 & 0xFF) + '.' + std::to_string(value & 0xFF);
}

std::string formatEndpoint(const Ipv4Endpoint& endpoint) {
    return formatIpv4(endpoint.address) + ":" + std::to_string(endpoint.port);
}

}  // namespace skerrit::tracking
