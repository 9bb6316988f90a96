// Capture replay: see capture_replay.h.
#include "tools/tracker/capture_replay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "tools/capture/capture_file.h"
#include "tools/capture/timing_errors.h"
#include "tools/common/wait_events.h"

namespace tools {
namespace {

// What the first pass found: the datagrams to send and where they lie in time.
struct Selection {
    long long datagrams = 0;
    CaptureTime first = 0;
    CaptureTime last = 0;                          // the latest time stamp (a capture may step back)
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
        if (s.datagrams++ == 0) s.first = s.last = d.at;
        s.last = std::max(s.last, d.at);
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

// A capture without a time span (one datagram, or all stamped alike) is
// passed through at most this often when looping: 100 passes a second.
constexpr double kShortestPassSeconds = 0.010;

// When each datagram of a pass is due, in seconds of replay from its start. A
// time stamp earlier than one before it (clock steps, merged captures) is due
// with the one before, never earlier: no pass can go faster than its capture.
class PassSchedule {
public:
    PassSchedule(const Selection& selection, double speed) : first_(selection.first), speed_(speed) {
        const double span = static_cast<double>(selection.last - selection.first) / 1e9;
        // A loop goes on with the capture's mean spacing, so the seam keeps the pace.
        const double seam = selection.datagrams > 1 ? span / static_cast<double>(selection.datagrams - 1) : 0.0;
        passSeconds_ = std::max((span + seam) / speed, kShortestPassSeconds);
    }
    void startPass(long long pass) {
        passStart_ = static_cast<double>(pass) * passSeconds_;
        latest_ = first_;
    }
    double dueAt(CaptureTime at) {
        latest_ = std::max(latest_, at);
        return passStart_ + static_cast<double>(latest_ - first_) / 1e9 / speed_;
    }

private:
    CaptureTime first_;
    double speed_;
    double passSeconds_ = kShortestPassSeconds;
    double passStart_ = 0.0;
    CaptureTime latest_ = 0;
};

// One replay: the passes over the file, the datagrams sent and their timing.
class Replay {
public:
    Replay(const ReplayOptions& options, const Selection& selection, UdpSocket& socket, const StopSignal& stop)
        : options_(options), socket_(socket), stop_(stop), schedule_(selection, options.speed) {}

    enum class PassEnd { Finished, Stopped, Failed };

    // Reads the file once more and sends what the options select.
    PassEnd sendPass() {
        std::string error;
        auto reader = CaptureReader::open(options_.file, error);
        if (!reader) {
            std::fprintf(stderr, "tracker-sim: %s\n", error.c_str());
            return PassEnd::Failed;
        }
        std::optional<Filter> filter;
        schedule_.startPass(passes_);
        CapturedDatagram d;
        CaptureReader::Next next;
        while ((next = reader->next(d, error)) == CaptureReader::Next::Datagram) {
            if (!filter) filter.emplace(options_, *reader->firstPacketTime());
            if (filter->wants(d) && !send(d)) return PassEnd::Stopped;
        }
        if (next == CaptureReader::Next::Error) {
            // The first pass read it whole: the file changed under us.
            std::fprintf(stderr, "tracker-sim: %s: %s\n", options_.file.c_str(), error.c_str());
            return PassEnd::Failed;
        }
        ++passes_;
        return PassEnd::Finished;
    }

    void printSummary() const {
        const double elapsed = start_ ? std::chrono::duration<double>(Clock::now() - *start_).count() : 0.0;
        std::printf(
            "tracker-sim: replayed %lld datagrams in %.2f s (%lld full passes), %lld send failures; "
            "timing error p50 %lld us, p99 %lld us, max %lld us\n",
            sent_, elapsed, passes_, refused_, static_cast<long long>(errors_.percentile(0.50).count()),
            static_cast<long long>(errors_.percentile(0.99).count()), static_cast<long long>(errors_.max().count()));
    }

private:
    // Waits until the datagram is due and sends it; false when the replay ends here.
    bool send(const CapturedDatagram& d) {
        const double offset = schedule_.dueAt(d.at);
        // The clock starts when the first datagram is in hand, so opening the
        // file is not counted against it.
        if (!start_) start_ = Clock::now();
        if (options_.duration && offset > *options_.duration) return false;
        const auto deadline =
            *start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(offset));
        pollfd fds[1] = {{stop_.fd(), POLLIN, 0}};
        if (waitEvents(fds, deadline) != 0 || stop_.raised()) return false;
        errors_.add(Clock::now() - deadline);
        if (!socket_.send(d.udp.payload)) ++refused_;
        ++sent_;
        if (options_.verbose) {
            std::fwrite(d.udp.payload.data(), 1, d.udp.payload.size(), stdout);
            std::fflush(stdout);
        }
        return !(options_.datagrams && sent_ >= *options_.datagrams);
    }

    const ReplayOptions& options_;
    UdpSocket& socket_;
    const StopSignal& stop_;
    PassSchedule schedule_;
    TimingErrors errors_;
    long long sent_ = 0;
    long long refused_ = 0;
    long long passes_ = 0;
    std::optional<Clock::time_point> start_;
};

}  // namespace

int replayCapture(const ReplayOptions& options, UdpSocket& socket, const StopSignal& stop) {
    const auto selection = scan(options);
    if (!selection) return 1;
    const CaptureTime span = selection->last - selection->first;
    std::printf("tracker-sim: replaying %lld datagrams (%.3f s) from %s at speed %g%s\n", selection->datagrams,
                static_cast<double>(span) / 1e9, options.file.c_str(), options.speed, options.loop ? ", looping" : "");
    std::fflush(stdout);
    Replay replay(options, *selection, socket, stop);
    for (;;) {
        const Replay::PassEnd end = replay.sendPass();
        if (end == Replay::PassEnd::Failed) return 1;
        if (end == Replay::PassEnd::Stopped || !options.loop) break;
    }
    replay.printSummary();
    return 0;
}

}  // namespace tools
