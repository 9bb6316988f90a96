// IPv4/UDP packets as they sit in capture files: building one around a
// payload (for our own recordings) and finding the UDP payload inside a
// captured link-layer frame (ours or a tcpdump capture). Pure; no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

// Addresses and ports of one datagram, in host byte order.
struct UdpAddressing {
    std::uint32_t sourceAddress = 0;
    std::uint16_t sourcePort = 0;
    std::uint32_t destinationAddress = 0;
    std::uint16_t destinationPort = 0;
};

// The link layers a capture may carry UDP over IPv4 in.
enum class LinkLayer {
    Ethernet,         // Ethernet II, with any number of 802.1Q/802.1ad tags
    LinuxCooked,      // tcpdump -i any, older libpcap (SLL)
    LinuxCooked2,     // tcpdump -i any, libpcap 1.10 and later (SLL2)
    RawIp,            // bare IP packets (our own recordings)
    BsdLoopback,      // 4-byte address family in host order (DLT_NULL)
    OpenBsdLoopback,  // 4-byte address family in network order (DLT_LOOP)
    Unsupported,
};

enum class PacketKind {
    Udp,       // `payload` and `addressing` are set
    Other,     // not UDP over IPv4 (TCP, ARP, IPv6...)
    Fragment,  // a piece of a fragmented IPv4 datagram: not reassembled
    CutShort,  // the capture holds less than the packet (snap length)
};

struct UdpView {
    UdpAddressing addressing;
    std::string_view payload;
};

// Finds the UDP datagram in one captured frame.
PacketKind parseCapturedFrame(LinkLayer link, std::span<const unsigned char> frame, UdpView& out);

// Writes a 20-byte IPv4 header and an 8-byte UDP header (checksums filled in)
// followed by the payload into `packet`, replacing what it held. The payload
// must be at most 65507 bytes.
void buildIpv4Udp(const UdpAddressing& addressing, std::string_view payload, std::uint16_t identification,
                  std::vector<unsigned char>& packet);

// "a.b.c.d:port" of a host-order address and port.
std::string_view formatEndpoint(std::uint32_t address, std::uint16_t port, std::span<char, 22> buffer);

}  // namespace tools
