// Capture files through libpcap: see capture_file.h.
#include "tools/capture/capture_file.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <utility>

namespace tools {
namespace {

// A recorded datagram with its headers fits the largest IPv4 packet.
constexpr int kSnapLength = 65535;

// Maps libpcap's link-layer type to the frame layouts parseCapturedFrame understands; DLT_RAW and
// DLT_IPV4 share one layout, since the IP version is checked per packet.
LinkLayer linkLayerOf(int dlt) {
    switch (dlt) {
    case DLT_EN10MB:
        return LinkLayer::Ethernet;
    case DLT_LINUX_SLL:
        return LinkLayer::LinuxCooked;
    case DLT_LINUX_SLL2:
        return LinkLayer::LinuxCooked2;
    case DLT_RAW:
    case DLT_IPV4:
        return LinkLayer::RawIp;
    case DLT_NULL:
        return LinkLayer::BsdLoopback;
    case DLT_LOOP:
        return LinkLayer::OpenBsdLoopback;
    default:
        return LinkLayer::Unsupported;
    }
}

// Time stamps are kept from 1970 to this many seconds after (the year 2096),
// so that they and any difference of two fit int64 nanoseconds. A pcapng
// interface in whole seconds, or with a large offset, can give more; libpcap
// hands a stamp past time_t's range on as a negative one.
constexpr std::int64_t kLatestSecond = 4'000'000'000;

// The packet's time in nanoseconds (libpcap gives nanoseconds in tv_usec);
// none when out of range.
std::optional<CaptureTime> captureTimeOf(const timeval& ts) {
    // Example: 4,000,000,000 s is 4e18 ns, below int64's limit of about 9.22e18, and so is any
    // difference of two such stamps.
    const std::int64_t seconds = ts.tv_sec;
    const std::int64_t nanoseconds = ts.tv_usec;
    if (seconds < 0 || seconds > kLatestSecond) return std::nullopt;
    if (nanoseconds < 0 || nanoseconds >= 1'000'000'000) return std::nullopt;
    return seconds * 1'000'000'000 + nanoseconds;
}

}  // namespace

std::optional<CaptureWriter> CaptureWriter::create(const std::string& path, std::string& error) {
    // A dead handle has no device; it only fixes the file header as raw IP with nanosecond stamps,
    // the layout buildIpv4Udp produces.
    pcap_t* pcap = pcap_open_dead_with_tstamp_precision(DLT_RAW, kSnapLength, PCAP_TSTAMP_PRECISION_NANO);
    if (pcap == nullptr) {
        error = "libpcap cannot make a capture";
        return std::nullopt;
    }
    // Creates or truncates the file and writes the capture's file header.
    pcap_dumper_t* dumper = pcap_dump_open(pcap, path.c_str());
    if (dumper == nullptr) {
        error = "cannot create " + path + ": " + pcap_geterr(pcap);
        // No writer owns the handle yet, so it is released here.
        pcap_close(pcap);
        return std::nullopt;
    }
    return CaptureWriter(pcap, dumper);
}

// The moved-from writer is left with null handles, so its destructor's close() touches nothing.
CaptureWriter::CaptureWriter(CaptureWriter&& other) noexcept
    : pcap_(std::exchange(other.pcap_, nullptr)),
      dumper_(std::exchange(other.dumper_, nullptr)),
      packet_(std::move(other.packet_)),
      identification_(other.identification_),
      failed_(other.failed_) {}

CaptureWriter& CaptureWriter::operator=(CaptureWriter&& other) noexcept {
    if (this != &other) {
        // Flushes and releases this writer's own file before taking over the other's.
        close();
        pcap_ = std::exchange(other.pcap_, nullptr);
        dumper_ = std::exchange(other.dumper_, nullptr);
        packet_ = std::move(other.packet_);
        identification_ = other.identification_;
        failed_ = other.failed_;
    }
    return *this;
}

CaptureWriter::~CaptureWriter() { close(); }

bool CaptureWriter::write(CaptureTime at, const UdpAddressing& addressing, std::string_view payload) {
    // A failure is sticky: once it is set, every later write is refused.
    if (dumper_ == nullptr || failed_) return false;
    // identification_ goes from 65535 back to 0, as a uint16_t does.
    buildIpv4Udp(addressing, payload, identification_++, packet_);
    pcap_pkthdr header{};
    // With nanosecond precision libpcap takes tv_usec as nanoseconds.
    header.ts.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    header.ts.tv_usec = static_cast<suseconds_t>(at % 1'000'000'000);
    header.caplen = header.len = static_cast<bpf_u_int32>(packet_.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, packet_.data());
    // pcap_dump reports nothing; the stream's error flag does.
    if (std::ferror(pcap_dump_file(dumper_))) failed_ = true;
    return !failed_;
}

bool CaptureWriter::flush() {
    if (dumper_ == nullptr) return false;
    // A failed flush also marks the writer failed, so later writes return false.
    if (pcap_dump_flush(dumper_) != 0) failed_ = true;
    return !failed_;
}

bool CaptureWriter::close() {
    // Called again after closing, as the destructor does, it only reports the earlier outcome.
    if (dumper_ == nullptr) return !failed_;
    if (pcap_dump_flush(dumper_) != 0) failed_ = true;
    // The dumper is closed first, while the pcap handle it was made from is still open.
    pcap_dump_close(dumper_);
    pcap_close(pcap_);
    dumper_ = nullptr;
    pcap_ = nullptr;
    return !failed_;
}

std::optional<CaptureReader> CaptureReader::open(const std::string& path, std::string& error) {
    char errorText[PCAP_ERRBUF_SIZE] = {};
    // Asking for nanosecond precision makes libpcap give every stamp in nanoseconds in tv_usec,
    // whatever resolution the file was written with.
    pcap_t* pcap = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, errorText);
    if (pcap == nullptr) {
        error = path + ": not a readable pcap or pcapng capture (" + errorText + ")";
        return std::nullopt;
    }
    // The link layer is looked up once here and used for every packet this reader parses.
    const int dlt = pcap_datalink(pcap);
    const LinkLayer link = linkLayerOf(dlt);
    if (link == LinkLayer::Unsupported) {
        const char* name = pcap_datalink_val_to_name(dlt);
        // Falls back to the number when libpcap has no name for it.
        error = path + ": link layer " + (name ? name : std::to_string(dlt)) + " carries no IPv4 this tool can read";
        pcap_close(pcap);
        return std::nullopt;
    }
    return CaptureReader(pcap, link);
}

// The reader moved from keeps no handle, so its destructor closes nothing.
CaptureReader::CaptureReader(CaptureReader&& other) noexcept
    : pcap_(std::exchange(other.pcap_, nullptr)),
      link_(other.link_),
      first_(other.first_),
      packets_(other.packets_),
      skips_(other.skips_) {}

CaptureReader::~CaptureReader() {
    if (pcap_ != nullptr) pcap_close(pcap_);
}

CaptureReader::Next CaptureReader::next(CapturedDatagram& out, std::string& error) {
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        // pcap_next_ex gives 1 for a packet and PCAP_ERROR_BREAK at the end of the file; any other
        // result is treated as a damaged or unreadable file.
        const int result = pcap_next_ex(pcap_, &header, &data);
        if (result == PCAP_ERROR_BREAK) return Next::End;
        if (result != 1) {
            error = "capture damaged after packet " + std::to_string(packets_) + ": " + pcap_geterr(pcap_);
            return Next::Error;
        }
        // Counts every packet, skipped or not, so error texts number packets from 1 in file order.
        ++packets_;
        const std::optional<CaptureTime> at = captureTimeOf(header->ts);
        if (!at) {
            error = "time stamp of packet " + std::to_string(packets_) +
                    " cannot be represented (before 1970 or more than 4,000,000,000 s after: a damaged file, or an "
                    "interface's time resolution or offset this tool cannot take)";
            return Next::Error;
        }
        // Set by the first packet of any kind, including one skipped below.
        if (!first_) first_ = *at;
        // Only caplen bytes were captured; a frame cut by the snap length comes back as CutShort
        // rather than being read past its data.
        const std::span<const unsigned char> frame(data, header->caplen);
        // On Udp, out.udp points into libpcap's buffer, which the next pcap_next_ex call reuses;
        // any other kind is counted and the loop reads on.
        switch (parseCapturedFrame(link_, frame, out.udp)) {
        case PacketKind::Udp:
            out.at = *at;
            return Next::Datagram;
        case PacketKind::Other:
            ++skips_.otherTraffic;
            break;
        case PacketKind::Fragment:
            ++skips_.fragments;
            break;
        case PacketKind::CutShort:
            ++skips_.cutShort;
            break;
        }
    }
}

}  // namespace tools
