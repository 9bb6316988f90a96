// Capture replay: see capture_replay.h.
#include "capture_replay.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "../capture/capture_file.h"
#include "../capture/timing_errors.h"
#include "../common/wait_events.h"

namespace tools {
namespace {

// What the first pass found: the datagrams to send and where they lie in time.
struct Selection {
    long long datagrams = 0;
    CaptureTime first = 0;
    CaptureTime last = 0;
    std::map<std::uint16_t, long long> portsSeen;  // destination port -> datagrams
};

class Filter {
public:
    Filter(const ReplayOptions& options, CaptureTime fileStart) : options_(options), start_(fileStart) {}
    bool wants(const CapturedDatagram& d) const {
        if (options_.port && d.udp.addressing.destinationPort != *options_.port) return false;
        const double at = static_cast<double>(d.at - start_) / 1e9;
        if (options_.from && at < *options_.from) return false;
        if (options_.until && at > *options_.until) return false;
        return true;
    }

private:
    const ReplayOptions& options_;
    CaptureTime start_;
};

void printSkips(const CaptureSkips& skips) {
    if (skips.otherTraffic + skips.fragments + skips.cutShort == 0) return;
    std::printf(
        "tracker-sim: passed over %lld packets of other traffic, %lld IP fragments (not reassembled), "
        "%lld cut short by the snap length\n",
        skips.otherTraffic, skips.fragments, skips.cutShort);
}

std::optional<Selection> scan(const ReplayOptions& options) {
    std::string error;
    auto reader = CaptureReader::open(options.file, error);
    if (!reader) {
        std::fprintf(stderr, "tracker-sim: %s\n", error.c_str());
        return std::nullopt;
    }
    Selection s;
    CapturedDatagram d;
    std::optional<Filter> filter;
    for (;;) {
        const auto next = reader->next(d, error);
        if (next == CaptureReader::Next::End) break;
        if (next == CaptureReader::Next::Error) {
            std::fprintf(stderr, "tracker-sim: %s: %s\n", options.file.c_str(), error.c_str());
            return std::nullopt;
        }
        if (!filter) filter.emplace(options, *reader->firstPacketTime());
        ++s.portsSeen[d.udp.addressing.destinationPort];
        if (!filter->wants(d)) continue;
        if (s.datagrams++ == 0) s.first = d.at;
        s.last = d.at;
    }
    printSkips(reader->skips());
    if (s.datagrams == 0) {
        std::string ports;
        for (const auto& [port, count] : s.portsSeen)
            ports += (ports.empty() ? "" : ", ") + std::to_string(port) + " (" + std::to_string(count) + ")";
        std::fprintf(stderr, "tracker-sim: %s: no UDP datagram to replay (destination ports in the file: %s)\n",
                     options.file.c_str(), ports.empty() ? "none" : ports.c_str());
        return std::nullopt;
    }
    return s;
}

}  // namespace

int replayCapture(const ReplayOptions& options, UdpSocket& socket, const StopSignal& stop) {
    const auto selection = scan(options);
    if (!selection) return 1;
    const CaptureTime span = selection->last - selection->first;
    // A loop goes on with the capture's mean spacing, so the seam keeps the pace.
    const CaptureTime loopLength = span + (selection->datagrams > 1 ? span / (selection->datagrams - 1) : 0);
    std::printf("tracker-sim: replaying %lld datagrams (%.3f s) from %s at speed %g%s\n", selection->datagrams,
                static_cast<double>(span) / 1e9, options.file.c_str(), options.speed, options.loop ? ", looping" : "");
    std::fflush(stdout);

    TimingErrors errors;
    long long sent = 0, refused = 0, loops = 0;
    pollfd fds[1] = {{stop.fd(), POLLIN, 0}};
    // The clock starts when the first datagram is in hand, so opening the
    // file is not counted against it.
    std::optional<Clock::time_point> start;
    bool stopped = false;
    std::string error;
    while (!stopped) {
        auto reader = CaptureReader::open(options.file, error);
        if (!reader) {
            std::fprintf(stderr, "tracker-sim: %s\n", error.c_str());
            return 1;
        }
        std::optional<Filter> filter;
        CapturedDatagram d;
        CaptureReader::Next next;
        while ((next = reader->next(d, error)) == CaptureReader::Next::Datagram) {
            if (!filter) filter.emplace(options, *reader->firstPacketTime());
            if (!filter->wants(d)) continue;
            const double offset =
                static_cast<double>(d.at - selection->first + loops * loopLength) / 1e9 / options.speed;
            if (!start) start = Clock::now();
            if (options.duration && offset > *options.duration) {
                stopped = true;
                break;
            }
            const auto deadline =
                *start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(offset));
            if (waitEvents(fds, deadline) != 0 || stop.raised()) {
                stopped = true;
                break;
            }
            errors.add(Clock::now() - deadline);
            if (!socket.send(d.udp.payload)) ++refused;
            ++sent;
            if (options.verbose) {
                std::fwrite(d.udp.payload.data(), 1, d.udp.payload.size(), stdout);
                std::fflush(stdout);
            }
            if (options.datagrams && sent >= *options.datagrams) {
                stopped = true;
                break;
            }
        }
        if (next == CaptureReader::Next::Error) {
            // The first pass read it whole: the file changed under us.
            std::fprintf(stderr, "tracker-sim: %s: %s\n", options.file.c_str(), error.c_str());
            return 1;
        }
        ++loops;
        if (!options.loop) break;
    }

    const double elapsed = start ? std::chrono::duration<double>(Clock::now() - *start).count() : 0.0;
    std::printf(
        "tracker-sim: replayed %lld datagrams in %.2f s (%lld full passes), %lld send failures; "
        "timing error p50 %lld us, p99 %lld us, max %lld us\n",
        sent, elapsed, loops, refused, static_cast<long long>(errors.percentile(0.50).count()),
        static_cast<long long>(errors.percentile(0.99).count()), static_cast<long long>(errors.max().count()));
    return 0;
}

}  // namespace tools
