// Recording and replaying captures: the packet finder on every link layer a
// capture may use, then the real frame-viewer --record and tracker-sim
// --replay on loopback with our own captures, a tcpdump-style capture with
// other traffic mixed in, a pcapng file, and damaged files.
#include <gtest/gtest.h>

#include <pcap/pcap.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tools/capture/capture_file.h"
#include "tools/capture/timing_errors.h"
#include "tools/capture/udp_packet.h"
#include "tests/tools/child_process.h"
#include "tools/common/udp_socket.h"

namespace {

using namespace tools;
using tools_test::ChildProcess;
using tools_test::TempDir;
using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;

std::vector<unsigned char> udpPacket(std::uint16_t toPort, std::string_view payload, std::uint32_t from = 0x0A000002) {
    std::vector<unsigned char> p;
    buildIpv4Udp(UdpAddressing{from, 5001, 0x0A000001, toPort}, payload, 7, p);
    return p;
}

// The prefix is taken by value and grown in place, so the caller's vector is never touched and the
// result is prefix bytes followed by packet bytes.
std::vector<unsigned char> withPrefix(std::vector<unsigned char> prefix, const std::vector<unsigned char>& packet) {
    prefix.reserve(prefix.size() + packet.size());
    for (const unsigned char byte : packet) prefix.push_back(byte);
    return prefix;
}

// Frames an IP packet in Ethernet. Both MAC addresses are filled with 0x11, and the last two
// header bytes carry the EtherType, so for type 0x0800 they become 0x08 0x00.
std::vector<unsigned char> ethernet(const std::vector<unsigned char>& ip, bool vlan = false, unsigned type = 0x0800) {
    std::vector<unsigned char> h(vlan ? 18 : 14, 0x11);
    // A VLAN tag adds 4 bytes: TPID 0x8100, then a TCI of 0x0005. This pushes the EtherType to
    // bytes 16 and 17 of the 18-byte header.
    if (vlan) h[12] = 0x81, h[13] = 0x00, h[14] = 0x00, h[15] = 0x05;
    h[h.size() - 2] = static_cast<unsigned char>(type >> 8);
    h[h.size() - 1] = static_cast<unsigned char>(type);
    return withPrefix(h, ip);
}

// --- The packet finder ---------------------------------------------------

TEST(CapturedFrame, FindsTheUdpPayloadOnEveryLinkLayer) {
    // Every case below wraps this same 34-byte packet (20 IP, 8 UDP, 6 payload), so one set of
    // expectations fits all link layers.
    const auto ip = udpPacket(5000, "fr 1\r\n");
    // A Linux cooked (SLL) header is 16 bytes with the protocol in its last two bytes, so 0x08 at
    // byte 14 gives 0x0800, IPv4.
    std::vector<unsigned char> sll(16, 0);
    sll[14] = 0x08;
    // SLL2 is 20 bytes and puts the protocol first, so byte 0 carries the 0x08 of 0x0800.
    std::vector<unsigned char> sll2(20, 0);
    sll2[0] = 0x08;
    struct Case {
        const char* name;
        LinkLayer link;
        std::vector<unsigned char> frame;
    };
    // BSD loopback stores the address family 2 in host order (little-endian here), while OpenBSD
    // loopback stores it in network order. That is why the two 4-byte prefixes are mirror images.
    const Case cases[] = {
        {"ethernet", LinkLayer::Ethernet, ethernet(ip)},
        {"ethernet with a VLAN tag", LinkLayer::Ethernet, ethernet(ip, true)},
        {"linux cooked", LinkLayer::LinuxCooked, withPrefix(sll, ip)},
        {"linux cooked v2", LinkLayer::LinuxCooked2, withPrefix(sll2, ip)},
        {"raw ip", LinkLayer::RawIp, ip},
        {"bsd loopback", LinkLayer::BsdLoopback, withPrefix({2, 0, 0, 0}, ip)},
        {"openbsd loopback", LinkLayer::OpenBsdLoopback, withPrefix({0, 0, 0, 2}, ip)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpView view;
        // ASSERT ends the whole test at the first link layer that is not found as UDP, since
        // reading view would then be meaningless.
        ASSERT_EQ(parseCapturedFrame(c.link, c.frame, view), PacketKind::Udp);
        EXPECT_EQ(view.payload, "fr 1\r\n");
        EXPECT_EQ(view.addressing.sourceAddress, 0x0A000002u);
        EXPECT_EQ(view.addressing.destinationAddress, 0x0A000001u);
        EXPECT_EQ(view.addressing.sourcePort, 5001);
        EXPECT_EQ(view.addressing.destinationPort, 5000);
    }
}

// Each case must be classified without being mistaken for a UDP datagram. Fragments and truncation
// get their own kinds, so a replay can count them apart from plain other traffic.
TEST(CapturedFrame, PassesOverWhatIsNotAWholeUdpDatagram) {
    const auto ip = udpPacket(5000, "fr 1\r\n");
    auto tcp = ip;
    // Byte 9 of the IPv4 header is the protocol, and 6 turns the packet into TCP while the rest
    // stays identical.
    tcp[9] = 6;
    auto fragment = ip;
    // Byte 6 holds the flags and the top of the fragment offset, and 0x20 sets the more-fragments
    // bit with offset 0.
    fragment[6] = 0x20;  // more fragments follow
    auto laterFragment = ip;
    laterFragment[6] = 0x00;
    // Flags cleared and offset 0x10, which is 16 units of 8 bytes (byte 128): a last fragment that
    // has no UDP header of its own.
    laterFragment[7] = 0x10;
    std::vector<unsigned char> ipv6(48, 0);
    // Version nibble 6 with all other bytes zero; the finder must reject it as non-IPv4, both
    // behind EtherType 0x86DD and on a raw-IP link.
    ipv6[0] = 0x60;
    struct Case {
        const char* name;
        LinkLayer link;
        std::vector<unsigned char> frame;
        PacketKind kind;
    };
    // Truncation shorter than the IP total length, shorter than the 20-byte header, or shorter
    // than the 14-byte Ethernet header all count as CutShort. An unsupported link layer is Other,
    // even when the bytes are a valid packet.
    const Case cases[] = {
        {"tcp", LinkLayer::Ethernet, ethernet(tcp), PacketKind::Other},
        {"arp", LinkLayer::Ethernet, ethernet(std::vector<unsigned char>(28, 0), false, 0x0806), PacketKind::Other},
        {"ipv6", LinkLayer::Ethernet, ethernet(ipv6, false, 0x86DD), PacketKind::Other},
        {"ipv6 raw", LinkLayer::RawIp, ipv6, PacketKind::Other},
        {"first fragment", LinkLayer::RawIp, fragment, PacketKind::Fragment},
        {"later fragment", LinkLayer::RawIp, laterFragment, PacketKind::Fragment},
        {"cut in the payload", LinkLayer::RawIp, std::vector<unsigned char>(ip.begin(), ip.end() - 2),
         PacketKind::CutShort},
        {"cut in the header", LinkLayer::RawIp, std::vector<unsigned char>(ip.begin(), ip.begin() + 10),
         PacketKind::CutShort},
        {"cut in the link header", LinkLayer::Ethernet, std::vector<unsigned char>(5, 0), PacketKind::CutShort},
        {"empty", LinkLayer::RawIp, {}, PacketKind::CutShort},
        {"unsupported link", LinkLayer::Unsupported, ip, PacketKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpView view;
        EXPECT_EQ(parseCapturedFrame(c.link, c.frame, view), c.kind);
    }
}

// Uses an even-length payload, and checks the IPv4 header checksum and the total-length field that
// buildIpv4Udp wrote.
TEST(CapturedFrame, BuiltHeadersCarryValidChecksums) {
    const auto ip = udpPacket(5000, "odd length");
    // The one's-complement sum over a header with its checksum is all ones.
    std::uint32_t sum = 0;
    // Adds the ten big-endian 16-bit words of the 20-byte header, which has no options.
    for (std::size_t i = 0; i < 20; i += 2) sum += (unsigned{ip[i]} << 8) | ip[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
    // Bytes 2 and 3 are the IPv4 total length, which must cover the header, the UDP header and the
    // payload.
    EXPECT_EQ((ip[2] << 8 | ip[3]), static_cast<int>(ip.size()));
}

// With samples 1..100 us, the p-th percentile is simply p·100 us. The later samples check sign
// handling, coarse buckets and values past the histogram.
TEST(TimingErrors, PercentilesOfAKnownSpread) {
    TimingErrors errors;
    for (int i = 1; i <= 100; ++i) errors.add(std::chrono::microseconds(i));
    EXPECT_EQ(errors.percentile(0.50).count(), 50);
    EXPECT_EQ(errors.percentile(0.99).count(), 99);
    EXPECT_EQ(errors.max().count(), 100);
    // After these three additions there are 103 samples: 1..100, then 300, then 25,049 reported as
    // 25,000, then 30 s.
    errors.add(-std::chrono::microseconds(300));    // early counts by its size
    errors.add(std::chrono::microseconds(25'049));  // coarse: to 100 us
    errors.add(std::chrono::seconds(30));           // beyond the histogram
    EXPECT_EQ(errors.max().count(), 30'000'000);
    EXPECT_EQ(errors.percentile(1.0).count(), 30'000'000);
    // The 102nd of 103 sorted samples is the 25,049 us one, seen through a 100 us bucket as
    // 25,000.
    EXPECT_EQ(errors.percentile(102.0 / 103.0).count(), 25'000);
    // The 101st sample is the early one, counted by its size as 300 rather than -300.
    EXPECT_EQ(errors.percentile(101.0 / 103.0).count(), 300);
}

// --- Files and the real tools --------------------------------------------

struct Datagram {
    // The capture's time stamp of this datagram, in the units CaptureTime uses.
    CaptureTime at;
    UdpAddressing addressing;
    std::string payload;
};

// Reads every UDP datagram of a capture in file order. A failed open is reported through
// EXPECT_TRUE and yields an empty list, so callers' size checks then fail.
std::vector<Datagram> readCapture(const std::string& path) {
    std::string error;
    auto reader = CaptureReader::open(path, error);
    EXPECT_TRUE(reader) << error;
    std::vector<Datagram> all;
    if (!reader) return all;
    CapturedDatagram d;
    // Stops at the first result other than a datagram, whether end of file or damage. The payload
    // is copied so each entry owns its bytes, rather than viewing into d, which next overwrites.
    while (reader->next(d, error) == CaptureReader::Next::Datagram)
        all.push_back({d.at, d.udp.addressing, std::string(d.udp.payload)});
    return all;
}

// Writes frames through libpcap as tcpdump -w would on an Ethernet card.
void writeEthernetCapture(const std::string& path,
                          const std::vector<std::pair<double, std::vector<unsigned char>>>& frames) {
    // A dead handle only supplies the link type and snapshot length for the file header; no live
    // capture is opened.
    pcap_t* pcap = pcap_open_dead(DLT_EN10MB, 262144);
    ASSERT_NE(pcap, nullptr);
    pcap_dumper_t* dumper = pcap_dump_open(pcap, path.c_str());
    ASSERT_NE(dumper, nullptr);
    // Time offsets are added to about 1.7e9 s so the stamps look like real wall-clock seconds.
    const double base = 1.7e9;
    for (const auto& [at, frame] : frames) {
        pcap_pkthdr h{};
        const double t = base + at;
        h.ts.tv_sec = static_cast<time_t>(t);
        // Rounds to the nearest microsecond: 0.07 s may come out as 69,999.99… in double
        // arithmetic, and truncating would then store 69,999.
        h.ts.tv_usec = static_cast<suseconds_t>((t - static_cast<double>(h.ts.tv_sec)) * 1e6 + 0.5);
        // Captured length equals wire length, so no frame is marked as cut by the snapshot length.
        h.caplen = h.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper), &h, frame.data());
    }
    pcap_dump_close(dumper);
    pcap_close(pcap);
}

// A minimal pcapng file: section header, one raw-IPv4 interface with
// microsecond time stamps, one enhanced packet block per packet.
void writePcapng(const std::string& path, const std::vector<std::pair<double, std::vector<unsigned char>>>& packets) {
    std::string out;
    // Fields are written in host byte order. The section header's 0x1A2B3C4D magic tells readers
    // which order that is.
    const auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    // Section header block: type, 28-byte length, byte-order magic, version 1.0, a section length
    // of -1 (unknown) in two words, then the trailing length.
    u32(0x0A0D0D0A), u32(28), u32(0x1A2B3C4D), u16(1), u16(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF), u32(28);
    // Interface description block with link type 101 and no options, so time stamps use the
    // default microsecond resolution.
    u32(1), u32(20), u16(101), u16(0), u32(0), u32(20);  // LINKTYPE_RAW
    for (const auto& [at, packet] : packets) {
        const std::uint64_t us = static_cast<std::uint64_t>((1.7e9 + at) * 1e6);
        // Packet data is padded to a multiple of 4. A 34-byte packet pads to 36, giving a block
        // length of 32 + 36 = 68.
        const std::uint32_t padded = static_cast<std::uint32_t>((packet.size() + 3) / 4 * 4);
        const std::uint32_t length = 32 + padded;
        // Enhanced packet block: type 6, total length, interface 0, then the 64-bit time stamp as
        // high and low words, followed by captured and original lengths.
        u32(6), u32(length), u32(0), u32(static_cast<std::uint32_t>(us >> 32)), u32(static_cast<std::uint32_t>(us));
        u32(static_cast<std::uint32_t>(packet.size())), u32(static_cast<std::uint32_t>(packet.size()));
        out.append(reinterpret_cast<const char*>(packet.data()), packet.size());
        out.append(padded - packet.size(), '\0');
        u32(length);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// A pcapng file with one raw-IPv4 interface whose time resolution (an
// if_tsresol byte: 10^-n) and offset in seconds (if_tsoffset) are given, and
// one packet per raw time stamp in the interface's units.
void writePcapngWithInterface(const std::string& path, std::uint8_t tsresol, std::int64_t tsoffset,
                              const std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>>& packets) {
    std::string out;
    const auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    u32(0x0A0D0D0A), u32(28), u32(0x1A2B3C4D), u16(1), u16(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF), u32(28);
    // 20 bytes of fixed block, 8 for if_tsresol (a 4-byte option header plus 1 value byte padded
    // to 4), 12 for if_tsoffset (4 plus 8), and 4 for the end-of-options marker.
    const std::uint32_t interfaceLength = 20 + 8 + 12 + 4;
    u32(1), u32(interfaceLength), u16(101), u16(0), u32(0);  // LINKTYPE_RAW
    // Option 9, if_tsresol: 0 means whole seconds, 6 means microseconds.
    u16(9), u16(1), out.append(1, static_cast<char>(tsresol)), out.append(3, '\0');
    // Option 14, if_tsoffset: seconds added to every stamp of this interface, which may be
    // negative.
    u16(14), u16(8), out.append(reinterpret_cast<const char*>(&tsoffset), 8);
    // Option code 0 with length 0 ends the option list before the trailing block length.
    u16(0), u16(0), u32(interfaceLength);
    for (const auto& [stamp, packet] : packets) {
        const std::uint32_t padded = static_cast<std::uint32_t>((packet.size() + 3) / 4 * 4);
        const std::uint32_t length = 32 + padded;
        // The stamp is written unscaled, so the reader must apply the resolution and offset
        // itself.
        u32(6), u32(length), u32(0), u32(static_cast<std::uint32_t>(stamp >> 32)),
            u32(static_cast<std::uint32_t>(stamp));
        u32(static_cast<std::uint32_t>(packet.size())), u32(static_cast<std::uint32_t>(packet.size()));
        out.append(reinterpret_cast<const char*>(packet.data()), packet.size());
        out.append(padded - packet.size(), '\0');
        u32(length);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Runs the tool to its end with standard error into a file; the exit code and that text.
std::pair<int, std::string> runToEnd(const std::string& arguments, const std::string& folder) {
    // Used instead of ChildProcess where both the exit code and all of standard error are needed
    // after the tool has ended. Each call overwrites stderr.txt in the folder.
    const std::string errors = folder + "/stderr.txt";
    // Standard output is discarded, so only diagnostics reach the file.
    const std::string command = std::string(TRACKER_SIM) + " " + arguments + " >/dev/null 2>" + errors;
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    // std::system returns a wait status, and WEXITSTATUS extracts the tool's exit code from it.
    return {WEXITSTATUS(status), std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// A bound loopback socket collecting what a replay sends.
class Receiver {
public:
    // Binding to port 0 lets the system pick a free loopback port, so parallel runs do not
    // collide. Arrival details supply the kernel receive time used by collect.
    Receiver() {
        std::string error;
        auto s = UdpSocket::open(error);
        EXPECT_TRUE(s && s->bind(Endpoint{"127.0.0.1", 0}, error) && s->enableArrivalDetails(error)) << error;
        socket_.emplace(std::move(*s));
    }
    std::string to() const { return "127.0.0.1:" + std::to_string(socket_->localPort()); }
    // Collects datagrams until `count` arrived or nothing came for `quiet`.
    // Each with the system's arrival time stamp (nanoseconds), so the test's
    // own wake-ups do not blur the timing.
    std::vector<std::pair<std::int64_t, std::string>> collect(std::size_t count, std::chrono::milliseconds quiet = 3s) {
        std::vector<std::pair<std::int64_t, std::string>> got;
        Arrival arrival;
        std::vector<char> buffer(65536);
        // After each wake-up the inner loop drains every queued datagram, so got can end up longer
        // than count; the loop test relies on this with ASSERT_GE.
        while (got.size() < count) {
            pollfd p{socket_->fd(), POLLIN, 0};
            // A timeout or poll error ends collection with whatever arrived. This is how tests
            // check that nothing was sent.
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
            long n;
            // Reads until receive reports a negative count. A 65,536-byte buffer holds any UDP
            // payload, and an empty datagram (n == 0) is still kept.
            while ((n = socket_->receive(buffer, arrival)) >= 0)
                got.emplace_back(arrival.wallClockNs, std::string(buffer.data(), static_cast<std::size_t>(n)));
        }
        return got;
    }

private:
    std::optional<UdpSocket> socket_;
};

// Keeps only the payloads of (arrival time, payload) pairs, in arrival order.
std::vector<std::string> payloadsOf(const auto& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.second);
    return out;
}

// The summary line's figures: p50, p99 and max in microseconds.
std::vector<long long> timingFigures(const std::string& line) {
    std::smatch m;
    const std::regex pattern("timing error p50 (\\d+) us, p99 (\\d+) us, max (\\d+) us");
    // An empty result means the line lacked the pattern, and callers assert on a size of 3.
    if (!std::regex_search(line, m, pattern)) return {};
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])};
}

TEST(CaptureReplay, RecordThenReplayGivesTheSamePayloadsInOrder) {
    TempDir dir;
    const std::string recording = dir.path() + "/session.pcap";
    // Port 0 lets the viewer choose a port, which it reports in its "listening on" line. --count
    // makes it stop after exactly the 60 datagrams sent.
    ChildProcess viewer({FRAME_VIEWER, "--listen", "127.0.0.1:0", "--record", recording, "--quiet", "--count", "60"});
    const auto listening = viewer.waitForLine("listening on");
    ASSERT_TRUE(listening);
    // The port follows the last colon of that line.
    const std::string port = listening->substr(listening->rfind(':') + 1);
    ChildProcess tracker({TRACKER_SIM, "--to", "127.0.0.1:" + port, "--frames", "60", "--rate", "100"});
    EXPECT_EQ(tracker.wait(), 0);
    EXPECT_TRUE(viewer.waitForLine("recorded 60 datagrams"));
    EXPECT_EQ(viewer.wait(), 0);

    const auto recorded = readCapture(recording);
    ASSERT_EQ(recorded.size(), 60u);
    for (const Datagram& d : recorded) {
        EXPECT_EQ(d.addressing.destinationAddress, kLoopback);
        EXPECT_EQ(d.addressing.sourceAddress, kLoopback);
        EXPECT_EQ(std::to_string(d.addressing.destinationPort), port);
        // The source port is whatever ephemeral port tracker-sim's socket got, so only nonzero is
        // checked.
        EXPECT_NE(d.addressing.sourcePort, 0);
    }
    EXPECT_TRUE(recorded.front().payload.starts_with("fr 1\r\n"));

    Receiver receiver;
    ChildProcess replay({TRACKER_SIM, "--replay", recording, "--to", receiver.to()});
    // Collects before reading the summary, so datagrams are taken with their arrival stamps while
    // the replay runs.
    const auto got = receiver.collect(recorded.size());
    const auto summary = replay.waitForLine("replayed");
    EXPECT_EQ(replay.wait(), 0);
    ASSERT_EQ(got.size(), recorded.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].second, recorded[i].payload) << "datagram " << i;

    // The receiver's view of the timing, for the log beside the replay's own figures.
    std::vector<long long> deviations;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Both spacings are measured from the first datagram, which cancels any fixed start delay.
        const auto wanted = recorded[i].at - recorded[0].at;
        const auto seen = got[i].first - got[0].first;
        // Nanosecond differences divided by 1000 give the microseconds printed below.
        deviations.push_back(std::abs(seen - wanted) / 1000);
    }
    std::sort(deviations.begin(), deviations.end());
    ASSERT_TRUE(summary);
    const auto figures = timingFigures(*summary);
    ASSERT_EQ(figures.size(), 3u) << *summary;
    // With 60 datagrams, index 30 is the median and 60·99/100 = 59 is the largest.
    std::printf("replay: %s\nreceiver side: p50 %lld us, p99 %lld us (against the recorded spacing)\n",
                summary->c_str(), deviations[deviations.size() / 2], deviations[deviations.size() * 99 / 100]);
    // A sanity bound only: a replay a whole second off its recording is broken.
    EXPECT_LT(figures[1], 1'000'000);
    EXPECT_LE(figures[0], figures[1]);
}

TEST(CaptureReplay, TcpdumpCaptureWithOtherTrafficIsFilteredByPort) {
    TempDir dir;
    const std::string file = dir.path() + "/lab.pcap";
    auto tcp = udpPacket(5000, "not udp");
    tcp[9] = 6;
    auto fragment = udpPacket(5000, "a fragment");
    fragment[6] = 0x20;
    // Of these eight frames, only the three UDP datagrams to port 5000 qualify. ARP, DNS on port
    // 53, TCP, a first fragment and IPv6 must be passed over, and the VLAN-tagged one must still
    // be found.
    writeEthernetCapture(file, {
                                   {0.00, ethernet(std::vector<unsigned char>(28, 0), false, 0x0806)},
                                   {0.01, ethernet(udpPacket(5000, "fr 1\r\n"))},
                                   {0.02, ethernet(udpPacket(53, "dns query"))},
                                   {0.03, ethernet(tcp)},
                                   {0.04, ethernet(udpPacket(5000, "fr 2\r\n"), true)},
                                   {0.05, ethernet(fragment)},
                                   {0.06, ethernet(std::vector<unsigned char>(60, 0), false, 0x86DD)},
                                   {0.07, ethernet(udpPacket(5000, "fr 3\r\n"))},
                               });
    Receiver receiver;
    ChildProcess replay({TRACKER_SIM, "--replay", file, "--port", "5000", "--to", receiver.to()});
    const auto got = receiver.collect(3);
    // The fragment is reported by count rather than silently dropped.
    EXPECT_TRUE(replay.waitForLine("1 IP fragments"));
    EXPECT_EQ(replay.wait(), 0);
    EXPECT_EQ(payloadsOf(got), (std::vector<std::string>{"fr 1\r\n", "fr 2\r\n", "fr 3\r\n"}));

    // Without --port every UDP datagram goes, in capture order.
    Receiver all;
    ChildProcess replayAll({TRACKER_SIM, "--replay", file, "--to", all.to()});
    // Without a port filter, the DNS datagram joins the three frames. TCP, ARP, IPv6 and the
    // fragment are still excluded because they are not whole UDP datagrams.
    EXPECT_EQ(payloadsOf(all.collect(4)), (std::vector<std::string>{"fr 1\r\n", "dns query", "fr 2\r\n", "fr 3\r\n"}));
    EXPECT_EQ(replayAll.wait(), 0);

    // A port with nothing on it names the ports that are there.
    ChildProcess none({TRACKER_SIM, "--replay", file, "--port", "6000", "--to", all.to()});
    // Exit code 1 when the filter leaves nothing to replay.
    EXPECT_EQ(none.wait(), 1);
}

TEST(CaptureReplay, TimeWindowSpeedAndLoop) {
    TempDir dir;
    const std::string file = dir.path() + "/tenth.pcap";
    std::vector<std::pair<double, std::vector<unsigned char>>> frames;
    // The ARP frame is sent nowhere, but its stamp at 0.0 makes offsets such as --from count from
    // the capture's first frame.
    frames.push_back({0.0, ethernet(std::vector<unsigned char>(28, 0), false, 0x0806)});  // the capture starts here
    for (int i = 1; i <= 10; ++i) frames.push_back({0.1 * i, ethernet(udpPacket(5000, "fr " + std::to_string(i)))});
    writeEthernetCapture(file, frames);

    Receiver receiver;
    ChildProcess window(
        {TRACKER_SIM, "--replay", file, "--from", "0.25", "--until", "0.55", "--speed", "4", "--to", receiver.to()});
    // The window 0.25 to 0.55 s holds the frames at 0.3, 0.4 and 0.5 s, which are fr 3 to fr 5.
    EXPECT_EQ(payloadsOf(receiver.collect(3)), (std::vector<std::string>{"fr 3", "fr 4", "fr 5"}));
    EXPECT_EQ(window.wait(), 0);

    Receiver looped;
    // At speed 50 a 1 s capture passes in about 20 ms, so 25 datagrams span two and a half passes.
    ChildProcess loop({TRACKER_SIM, "--replay", file, "--loop", "--speed", "50", "--to", looped.to()});
    const auto got = looped.collect(25);
    loop.signal(SIGTERM);
    EXPECT_TRUE(loop.waitForLine("replayed"));
    EXPECT_EQ(loop.wait(), 0);
    ASSERT_GE(got.size(), 25u);
    // Each pass restarts at fr 1: datagram i carries fr (i mod 10 + 1). SIGTERM must still end the
    // replay with its summary and exit code 0.
    for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(got[i].second, "fr " + std::to_string(i % 10 + 1));

    // --frames ends a looping replay by itself.
    Receiver counted;
    ChildProcess limited(
        {TRACKER_SIM, "--replay", file, "--loop", "--speed", "50", "--frames", "12", "--to", counted.to()});
    EXPECT_TRUE(limited.waitForLine("replayed 12 datagrams"));
    EXPECT_EQ(limited.wait(), 0);
    // Asking for 13 with a short quiet time shows that no datagram follows the twelfth.
    EXPECT_EQ(counted.collect(13, 500ms).size(), 12u);
}

TEST(CaptureReplay, ReadsPcapng) {
    TempDir dir;
    const std::string file = dir.path() + "/session.pcapng";
    writePcapng(
        file,
        {{0.0, udpPacket(5000, "fr 1\r\n")}, {0.01, udpPacket(7000, "other")}, {0.02, udpPacket(5000, "fr 2\r\n")}});
    Receiver receiver;
    // The datagram to port 7000 is filtered out.
    ChildProcess replay({TRACKER_SIM, "--replay", file, "--port", "5000", "--to", receiver.to()});
    EXPECT_EQ(payloadsOf(receiver.collect(2)), (std::vector<std::string>{"fr 1\r\n", "fr 2\r\n"}));
    EXPECT_EQ(replay.wait(), 0);
}

// A looping replay of a capture without a time span (one datagram), or whose
// time stamps step back, keeps the capture's pace (at most 100 passes a
// second without any span) and ends with --duration.
TEST(CaptureReplay, LoopKeepsThePaceAndTheDurationWhateverTheTimeStamps) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::string>> frames;
        long long mostSent;  // in one second at the capture's pace
    };
    // At most 100 passes a second, at 0, 0.01 … 1.0 s, give 101 sends of one datagram. Three
    // datagrams whose stamps all run backwards count as having no span, giving 3 × 101 = 303.
    const Case cases[] = {
        {"one datagram", {{0.0, "fr 1"}}, 101},
        {"every stamp earlier than the one before", {{1.0, "fr 1"}, {0.5, "fr 2"}, {0.0, "fr 3"}}, 303},
        // A pass lasts 0.3 s and the mean spacing: passes at 0, 0.45 and 0.9 s.
        {"one stamp stepping back", {{0.0, "fr 1"}, {0.3, "fr 2"}, {0.1, "fr 3"}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/loop.pcap";
        std::vector<std::pair<double, std::vector<unsigned char>>> frames;
        for (const auto& [at, payload] : c.frames) frames.push_back({at, ethernet(udpPacket(5000, payload))});
        writeEthernetCapture(file, frames);
        Receiver receiver;
        ChildProcess loop({TRACKER_SIM, "--replay", file, "--loop", "--duration", "1", "--to", receiver.to()});
        const auto summary = loop.waitForLine("replayed");
        ASSERT_TRUE(summary) << "the loop never ended";
        EXPECT_EQ(loop.wait(), 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*summary, m, std::regex("replayed (\\d+) datagrams"))) << *summary;
        const long long sent = std::stoll(m[1]);
        std::printf("%s: %lld datagrams in one second\n", c.name, sent);
        // Only an upper bound is checked, since a slow machine may send fewer.
        EXPECT_LE(sent, c.mostSent);
        const auto got = receiver.collect(static_cast<std::size_t>(sent), 500ms);
        ASSERT_GE(got.size(), c.frames.size());
        // The first pass keeps file order even where the stamps run backwards.
        for (std::size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(got[i].second, c.frames[i].second);
    }
}

// pcapng interfaces may count time in whole seconds or add an offset: what
// fits is replayed, what cannot be represented is refused with a clear error.
TEST(CaptureReplay, PcapngTimeStampsOutOfRangeGiveAClearError) {
    TempDir dir;
    const auto packet = udpPacket(5000, "fr 1");
    struct Case {
        const char* name;
        std::uint8_t tsresol;
        std::int64_t tsoffset;
        std::uint64_t stamp;
        int exitCode;
    };
    // Whole seconds at 1.7e9 fit. 1e18 s and the largest 64-bit stamp do not. 2^62 s of offset
    // overflows. 1.7e9 s minus 2^40 s (about 1.1e12) lands before 1970.
    const Case cases[] = {
        {"whole seconds, in range", 0, 0, 1'700'000'000, 0},
        {"whole seconds, far beyond", 0, 0, 1'000'000'000'000'000ull, 1},
        {"whole seconds, the largest stamp", 0, 0, ~0ull, 1},
        {"microseconds with a huge offset", 6, std::int64_t{1} << 62, 1'700'000'000'000'000ull, 1},
        {"microseconds with an offset before 1970", 6, -(std::int64_t{1} << 40), 1'700'000'000'000'000ull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/stamps.pcapng";
        // Two packets each time. The error must already name packet 1, and the receiver must get
        // nothing.
        writePcapngWithInterface(file, c.tsresol, c.tsoffset, {{c.stamp, packet}, {c.stamp, packet}});
        Receiver receiver;
        const auto [code, errors] = runToEnd("--replay " + file + " --to " + receiver.to(), dir.path());
        EXPECT_EQ(code, c.exitCode) << errors;
        if (c.exitCode == 0) {
            // The tool has already exited; the datagrams wait in the bound socket until collected.
            EXPECT_EQ(receiver.collect(2).size(), 2u);
        } else {
            EXPECT_NE(errors.find("time stamp of packet 1 cannot be represented"), std::string::npos) << errors;
            EXPECT_TRUE(receiver.collect(1, 200ms).empty());
        }
    }
}

TEST(CaptureReplay, DamagedFilesGiveAClearErrorAndSendNothing) {
    TempDir dir;
    const std::string whole = dir.path() + "/whole.pcap";
    writeEthernetCapture(whole,
                         {{0.0, ethernet(udpPacket(5000, "fr 1\r\n"))}, {0.01, ethernet(udpPacket(5000, "fr 2\r\n"))}});
    const auto size = std::filesystem::file_size(whole);
    struct Case {
        const char* name;
        std::uintmax_t keep;  // bytes of the whole file; 0: not a capture at all
        const char* says;
    };
    // The second record is 16 header bytes plus a 48-byte frame. Cutting 5 bytes leaves its data
    // short, and cutting 60 leaves only 4 bytes of its record header. Ten bytes fall short of the
    // 24-byte pcap file header.
    const Case cases[] = {
        {"cut inside the second packet", size - 5, "capture damaged after packet 1"},
        {"cut inside the second packet's header", size - 60, "capture damaged after packet 1"},
        {"cut inside the file header", 10, "not a readable pcap or pcapng capture"},
        {"not a capture", 0, "not a readable pcap or pcapng capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/damaged.pcap";
        if (c.keep == 0) {
            // A plain settings text rather than an empty file, so the reader must reject content,
            // not just absence.
            std::ofstream(file) << "[UDP LISTENING]\nport = 5000\n";
        } else {
            std::filesystem::copy_file(whole, file, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(file, c.keep);
        }
        const std::string errors = dir.path() + "/stderr.txt";
        Receiver receiver;
        const std::string command =
            std::string(TRACKER_SIM) + " --replay " + file + " --to " + receiver.to() + " 2>" + errors;
        // Exit code 1 for every kind of damage.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Even when packet 1 is whole, nothing may arrive.
        EXPECT_TRUE(receiver.collect(1, 200ms).empty());
    }
}

}  // namespace
