// IPv4 addresses as the relay's configuration writes them. Platform-free:
// written once here for every platform's UDP file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skerrit::tracking {

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;     // host byte order
};

// Converts dotted-quad text (four decimal groups of 0 to 255, no leading
// zeros) to an address in network byte order; false when it does not convert
// (999.0.0.1, blanks, anything else).
bool parseIpv4(std::string_view text, std::uint32_t& address);

// The dotted-quad text of an address in network byte order.
std::string formatIpv4(std::uint32_t address);

// "10.0.0.5:5001": how the relay names a destination in its lines.
std::string formatEndpoint(const Ipv4Endpoint& endpoint);

// True for an address in 224.0.0.0/4 (network byte order).
bool isMulticast(std::uint32_t address);

}  // namespace skerrit::tracking
