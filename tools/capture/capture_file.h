// Capture files through libpcap: writing our recordings (classic pcap, raw
// IPv4 link layer, nanosecond time stamps) and reading the UDP datagrams of
// any pcap or pcapng file libpcap understands, other traffic skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/capture/udp_packet.h"

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;

namespace tools {

// Nanoseconds since 1970 (wall clock), as capture files keep time.
using CaptureTime = std::int64_t;

class CaptureWriter {
public:
    // Creates (or replaces) the file; nullopt with error text when that fails.
    static std::optional<CaptureWriter> create(const std::string& path, std::string& error);
    CaptureWriter(CaptureWriter&& other) noexcept;
    CaptureWriter& operator=(CaptureWriter&& other) noexcept;
    CaptureWriter(const CaptureWriter&) = delete;
    ~CaptureWriter();

    // Appends one datagram; false once the file cannot be written (disk full).
    bool write(CaptureTime at, const UdpAddressing& addressing, std::string_view payload);
    // Pushes what is buffered to the file; false when that failed.
    bool flush();
    // Flushes and closes; false when anything written was lost.
    bool close();

private:
    CaptureWriter(pcap_t* pcap, pcap_dumper_t* dumper) : pcap_(pcap), dumper_(dumper) {}
    pcap_t* pcap_ = nullptr;
    pcap_dumper_t* dumper_ = nullptr;
    std::vector<unsigned char> packet_;
    std::uint16_t identification_ = 0;
    bool failed_ = false;
};

struct CapturedDatagram {
    CaptureTime at = 0;
    UdpView udp;  // points into the reader's buffer until the next read
};

// What was passed over while reading, for the summary line.
struct CaptureSkips {
    long long otherTraffic = 0;  // not UDP over IPv4
    long long fragments = 0;     // pieces of fragmented datagrams
    long long cutShort = 0;      // cut by the capture's snap length
};

class CaptureReader {
public:
    enum class Next { Datagram, End, Error };

    // Opens a pcap or pcapng file; nullopt with error text when it is neither
    // or its link layer carries no IPv4.
    static std::optional<CaptureReader> open(const std::string& path, std::string& error);
    CaptureReader(CaptureReader&& other) noexcept;
    CaptureReader& operator=(CaptureReader&&) = delete;
    CaptureReader(const CaptureReader&) = delete;
    ~CaptureReader();

    // The next UDP datagram. Error (with text naming the packet) when the file
    // ends inside a packet or cannot be read.
    Next next(CapturedDatagram& out, std::string& error);
    // The time stamp of the first packet of any kind, once one was read.
    std::optional<CaptureTime> firstPacketTime() const { return first_; }
    const CaptureSkips& skips() const { return skips_; }

private:
    CaptureReader(pcap_t* pcap, LinkLayer link) : pcap_(pcap), link_(link) {}
    pcap_t* pcap_ = nullptr;
    LinkLayer link_;
    std::optional<CaptureTime> first_;
    long long packets_ = 0;
    CaptureSkips skips_;
};

}  // namespace tools
