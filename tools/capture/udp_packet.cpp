// Building and finding IPv4/UDP packets: see udp_packet.h.
#include "tools/capture/udp_packet.h"

#include <cstdio>

namespace tools {
namespace {

constexpr std::size_t kIpv4HeaderMin = 20;
constexpr std::size_t kUdpHeader = 8;
constexpr unsigned kProtocolUdp = 17;
constexpr unsigned kEtherTypeIpv4 = 0x0800;
constexpr unsigned kEtherTypeVlan = 0x8100;
constexpr unsigned kEtherTypeQinQ = 0x88A8;
constexpr unsigned kBsdFamilyInet = 2;

// Big-endian reads; callers check beforehand that the bytes exist.
unsigned be16(std::span<const unsigned char> b, std::size_t at) { return (unsigned{b[at]} << 8) | b[at + 1]; }
std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
void put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char* p, std::uint32_t v) {
    put16(p, v >> 16);
    put16(p + 2, v & 0xFFFF);
}

// The one's-complement sum of 16-bit words, not yet folded.
std::uint32_t sum16(const unsigned char* p, std::size_t n, std::uint32_t sum = 0) {
    // Adds each pair of bytes as one big-endian 16-bit word.
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += (unsigned{p[i]} << 8) | p[i + 1];
    // An odd last byte counts as the high half of a word padded with zero.
    if (n % 2) sum += unsigned{p[n - 1]} << 8;
    return sum;
}
// Example: 0x2FFFE folds to 0xFFFE + 0x2 = 0x10000, then to 0x0001, which is complemented to
// 0xFFFE.
unsigned fold(std::uint32_t sum) {
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return ~sum & 0xFFFF;
}

// Where the IPv4 packet starts inside the frame; npos when the frame carries
// something else, frame.size() + 1 when the link header itself is cut.
constexpr std::size_t kNotIpv4 = static_cast<std::size_t>(-1);
// Both sentinels lie far above any frame size, so neither can be taken for a real offset.
constexpr std::size_t kCut = static_cast<std::size_t>(-2);

std::size_t ipv4Offset(LinkLayer link, std::span<const unsigned char> f) {
    switch (link) {
    case LinkLayer::Ethernet: {
        // The EtherType follows the two 6-byte MAC addresses; each 802.1Q or 802.1ad tag puts 4
        // more bytes before it, so one VLAN tag moves the IPv4 start from 14 to 18.
        std::size_t at = 12;
        for (;;) {
            if (f.size() < at + 2) return kCut;
            const unsigned type = be16(f, at);
            if (type == kEtherTypeVlan || type == kEtherTypeQinQ) {
                at += 4;
                continue;
            }
            return type == kEtherTypeIpv4 ? at + 2 : kNotIpv4;
        }
    }
    case LinkLayer::LinuxCooked:
        // The SLL header is 16 bytes, with the protocol in its last two.
        if (f.size() < 16) return kCut;
        return be16(f, 14) == kEtherTypeIpv4 ? 16 : kNotIpv4;
    case LinkLayer::LinuxCooked2:
        // The SLL2 header is 20 bytes, with the protocol in its first two.
        if (f.size() < 20) return kCut;
        return be16(f, 0) == kEtherTypeIpv4 ? 20 : kNotIpv4;
    case LinkLayer::RawIp:
        if (f.empty()) return kCut;
        // Raw IP can hold IPv6 as well; the version nibble tells them apart.
        return (f[0] >> 4) == 4 ? 0 : kNotIpv4;
    case LinkLayer::BsdLoopback: {
        if (f.size() < 4) return kCut;
        // Written in the capturing machine's order: accept either.
        const bool inet = (f[0] == kBsdFamilyInet && f[1] == 0 && f[2] == 0 && f[3] == 0) ||
                          (f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == kBsdFamilyInet);
        return inet ? 4 : kNotIpv4;
    }
    case LinkLayer::OpenBsdLoopback:
        if (f.size() < 4) return kCut;
        // This loopback form keeps the address family in network order.
        return be32(f, 0) == kBsdFamilyInet ? 4 : kNotIpv4;
    case LinkLayer::Unsupported:
        break;
    }
    return kNotIpv4;
}

}  // namespace

// Checks run from the link header inward, and each one reads only bytes that an earlier size check
// has shown to be present.
PacketKind parseCapturedFrame(LinkLayer link, std::span<const unsigned char> frame, UdpView& out) {
    const std::size_t at = ipv4Offset(link, frame);
    if (at == kNotIpv4) return PacketKind::Other;
    if (at == kCut) return PacketKind::CutShort;
    const auto ip = frame.subspan(at);
    if (ip.size() < kIpv4HeaderMin) return PacketKind::CutShort;
    if ((ip[0] >> 4) != 4) return PacketKind::Other;
    // The header-length nibble counts 32-bit words: 0x45 gives 20 bytes.
    const std::size_t headerLength = std::size_t{ip[0] & 0x0Fu} * 4;
    const std::size_t totalLength = be16(ip, 2);
    // A header shorter than 20 bytes, or a total length shorter than the header, is malformed and
    // passed over as Other.
    if (headerLength < kIpv4HeaderMin || totalLength < headerLength) return PacketKind::Other;
    if (ip[9] != kProtocolUdp) return PacketKind::Other;
    const unsigned flagsAndOffset = be16(ip, 6);
    const bool moreFragments = (flagsAndOffset & 0x2000) != 0;
    // A first fragment has More Fragments set with offset 0, later ones a nonzero offset; both are
    // passed over, since only whole datagrams are returned.
    if (moreFragments || (flagsAndOffset & 0x1FFF) != 0) return PacketKind::Fragment;
    if (ip.size() < headerLength + kUdpHeader) return PacketKind::CutShort;
    const auto udp = ip.subspan(headerLength);
    const std::size_t udpLength = be16(udp, 4);
    // The UDP length must cover its own header and fit in the IP total length; bytes past the
    // total, such as Ethernet padding, are ignored.
    if (udpLength < kUdpHeader || headerLength + udpLength > totalLength) return PacketKind::Other;
    if (udp.size() < udpLength) return PacketKind::CutShort;
    out.addressing.sourceAddress = be32(ip, 12);
    out.addressing.destinationAddress = be32(ip, 16);
    out.addressing.sourcePort = static_cast<std::uint16_t>(be16(udp, 0));
    out.addressing.destinationPort = static_cast<std::uint16_t>(be16(udp, 2));
    // The payload is a view into frame and stays valid only as long as the frame's bytes do.
    out.payload = std::string_view(reinterpret_cast<const char*>(udp.data()) + kUdpHeader, udpLength - kUdpHeader);
    return PacketKind::Udp;
}

void buildIpv4Udp(const UdpAddressing& a, std::string_view payload, std::uint16_t identification,
                  std::vector<unsigned char>& packet) {
    const std::size_t udpLength = kUdpHeader + payload.size();
    const std::size_t total = kIpv4HeaderMin + udpLength;
    // Zero-filling clears type of service and both checksum fields, which must be zero while their
    // checksums are summed.
    packet.assign(total, 0);
    unsigned char* ip = packet.data();
    ip[0] = 0x45;  // version 4, five words of header
    put16(ip + 2, static_cast<unsigned>(total));
    put16(ip + 4, identification);
    // Flags word 0x4000 sets Don't Fragment, with fragment offset 0.
    put16(ip + 6, 0x4000);  // don't fragment: the datagram is whole
    // Time to live.
    ip[8] = 64;
    ip[9] = kProtocolUdp;
    put32(ip + 12, a.sourceAddress);
    put32(ip + 16, a.destinationAddress);
    // Summed once every other header field is in place, with the checksum field still zero.
    put16(ip + 10, fold(sum16(ip, kIpv4HeaderMin)));

    unsigned char* udp = ip + kIpv4HeaderMin;
    put16(udp, a.sourcePort);
    put16(udp + 2, a.destinationPort);
    put16(udp + 4, static_cast<unsigned>(udpLength));
    for (std::size_t i = 0; i < payload.size(); ++i) udp[kUdpHeader + i] = static_cast<unsigned char>(payload[i]);
    // The checksum covers a pseudo-header of addresses, protocol and length.
    std::uint32_t sum = sum16(ip + 12, 8);
    sum += kProtocolUdp + static_cast<std::uint32_t>(udpLength);
    sum = sum16(udp, udpLength, sum);
    unsigned checksum = fold(sum);
    // A computed 0 is sent as 0xFFFF, since 0 in this field means no checksum was sent.
    put16(udp + 6, checksum == 0 ? 0xFFFF : checksum);
}

std::string_view formatEndpoint(std::uint32_t address, std::uint16_t port, std::span<char, 22> buffer) {
    const int n = std::snprintf(buffer.data(), buffer.size(), "%u.%u.%u.%u:%u", address >> 24, (address >> 16) & 0xFF,
                                (address >> 8) & 0xFF, address & 0xFF, static_cast<unsigned>(port));
    return std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace tools
