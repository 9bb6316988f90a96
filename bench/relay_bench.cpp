// relay-bench: one table of the relay's figures. The rewriting in this process
// (time and heap allocations per frame); then the real skerrit on loopback
// beside socat as a plain forwarder, in the same run: latency with one frame
// in flight, and the highest paced rate at which no frame is lost at 1, 3 and
// 10 destinations. Prints figures only; it passes or fails nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tools/common/cli_options.h"
#include "tools/common/numbers.h"
#include "tools/common/udp_socket.h"
#include "tools/common/wait_events.h"
#include "bench/relay_harness.h"
#include "bench/rewrite_measure.h"
#include "tools/tracker/tracking_frame.h"

namespace {

using namespace std::chrono_literals;
using tools::Clock;

std::string besideMe(const char* name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// The frame counter of a forwarded frame ("fr N" on its first line), -1 if none.
long long counterOf(const char* data, long size) {
    const std::string_view text(data, static_cast<std::size_t>(size));
    if (!text.starts_with("fr ")) return -1;
    long long v = 0;
    for (std::size_t i = 3; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

std::string frameNumber(long long counter, int bodies, int markers) {
    tools::FrameOptions options;
    options.bodies = bodies;
    options.markers = markers;
    return tools::buildTrackingFrame(static_cast<std::uint64_t>(counter), static_cast<double>(counter) / 60, options);
}

struct Latency {
    std::vector<double> micros;  // one sample per frame that came back
    long long lost = 0;
    double at(double p) {
        std::sort(micros.begin(), micros.end());
        return percentile(micros, p);
    }
};

// Frames `first` to `last`, one in flight at a time, from send to arrival at
// the first sink; adds the samples to `result`.
void sampleLatency(bench::RelayHarness& forwarder, long long first, long long last, Latency& result) {
    std::string error;
    auto tracker = tools::UdpSocket::open(error);
    if (!tracker || !tracker->setPeer(forwarder.relay(), error)) return;
    std::vector<char> buffer(65536);
    pollfd sink{forwarder.sink().fd(), POLLIN, 0};
    for (long long i = first; i <= last; ++i) {
        const std::string frame = frameNumber(i, 4, 10);
        const auto sent = Clock::now();
        tracker->send(frame);
        bool got = false;
        while (!got) {
            if (tools::waitEvents({&sink, 1}, sent + 1s) <= 0) break;
            const long n = forwarder.sink().receive(buffer);
            if (n > 0 && counterOf(buffer.data(), n) == i) {
                result.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                got = true;
            }
        }
        if (!got) ++result.lost;
    }
}

// The forwarders take turns in blocks of 100 frames, so that a change of the
// machine's load falls on all of them alike.
std::vector<Latency> measureLatency(const std::vector<bench::RelayHarness*>& forwarders, long long frames) {
    std::vector<Latency> results(forwarders.size());
    constexpr long long kBlock = 100;
    for (long long first = 1; first <= frames; first += kBlock) {
        const long long last = std::min(frames, first + kBlock - 1);
        for (std::size_t k = 0; k < forwarders.size(); ++k) sampleLatency(*forwarders[k], first, last, results[k]);
    }
    return results;
}

struct PacedRun {
    long long sent = 0;      // frames sent to the forwarder
    long long expected = 0;  // frames that should arrive, over all sinks
    long long received = 0;
};

// Sends `frame` at `rate` frames/s for `seconds` (bursts every millisecond)
// while a second thread drains every sink; counts what arrives.
PacedRun pacedRun(bench::RelayHarness& forwarder, const std::string& frame, int rate, double seconds) {
    PacedRun run;
    std::string error;
    auto tracker = tools::UdpSocket::open(error);
    if (!tracker || !tracker->setPeer(forwarder.relay(), error)) return run;
    std::atomic<bool> sending{true};
    std::atomic<long long> received{0};
    std::thread drain([&] {
        std::vector<pollfd> fds;
        for (std::size_t i = 0; i < forwarder.sinkCount(); ++i) fds.push_back({forwarder.sink(i).fd(), POLLIN, 0});
        constexpr int kBatch = 64;
        static thread_local std::vector<char> space(kBatch * 2048);
        mmsghdr messages[kBatch];
        iovec parts[kBatch];
        auto quietSince = Clock::now();
        for (;;) {
            if (tools::waitEvents(fds, Clock::now() + 50ms) > 0) {
                quietSince = Clock::now();
                for (pollfd& p : fds) {
                    if (!(p.revents & POLLIN)) continue;
                    for (;;) {
                        for (int i = 0; i < kBatch; ++i) {
                            parts[i] = {space.data() + i * 2048, 2048};
                            messages[i] = {};
                            messages[i].msg_hdr.msg_iov = &parts[i];
                            messages[i].msg_hdr.msg_iovlen = 1;
                        }
                        const int n = ::recvmmsg(p.fd, messages, kBatch, MSG_DONTWAIT, nullptr);
                        if (n <= 0) break;
                        received += n;
                    }
                }
            } else if (!sending && Clock::now() - quietSince > 300ms) {
                return;  // everything that was coming has come
            }
        }
    });
    const long long total = static_cast<long long>(rate * seconds);
    const auto start = Clock::now();
    for (long long tick = 0; run.sent < total; ++tick) {
        std::this_thread::sleep_until(start + tick * 1ms);
        // Frames due by the end of this millisecond.
        const long long due = std::min(total, (tick + 1) * rate / 1000);
        for (; run.sent < due; ++run.sent) tracker->send(frame);
    }
    sending = false;
    drain.join();
    run.expected = run.sent * static_cast<long long>(forwarder.sinkCount());
    run.received = received;
    return run;
}

// The highest paced rate at which nothing is lost: doubling from 1,000/s
// until a run loses frames, then bisection until the lossy rate is within
// 10 % of the loss-free one.
class RateSearch {
public:
    static constexpr int kLimit = 512000;
    int next() const {
        if (high_ == 0) return low_ == 0 ? 1000 : low_ * 2;
        return low_ == 0 ? high_ / 2 : (low_ + high_) / 2;
    }
    bool done() const {
        if (high_ == 0) return low_ >= kLimit;
        return low_ == 0 ? high_ <= 250 : high_ <= low_ + low_ / 10;
    }
    void record(int rate, bool lossFree) { (lossFree ? low_ : high_) = rate; }
    int lossFree() const { return low_; }

private:
    int low_ = 0;   // highest rate with nothing lost
    int high_ = 0;  // lowest rate with a loss; 0 while there is none
};

// One search per forwarder, run by turns: each takes one paced run in turn.
std::vector<int> lossFreeRates(const std::vector<bench::RelayHarness*>& forwarders, const std::string& frame,
                               double seconds) {
    std::vector<RateSearch> searches(forwarders.size());
    for (bool searching = true; searching;) {
        searching = false;
        for (std::size_t k = 0; k < forwarders.size(); ++k) {
            if (searches[k].done()) continue;
            const int rate = searches[k].next();
            // A loss counts when a second run at that rate loses too: once
            // can be another process taking both cores for a moment.
            bool lossFree = false;
            for (int attempt = 0; attempt < 2 && !lossFree; ++attempt) {
                const PacedRun run = pacedRun(*forwarders[k], frame, rate, seconds);
                lossFree = run.received >= run.expected;
            }
            searches[k].record(rate, lossFree);
            searching = true;
        }
    }
    std::vector<int> rates;
    for (const RateSearch& search : searches) rates.push_back(search.lossFree());
    return rates;
}

void row(const char* what, const std::string& relay, const std::string& socat, const std::string& ratio) {
    std::printf("%-62s %12s %12s %8s\n", what, relay.c_str(), socat.c_str(), ratio.c_str());
}

std::string number(double value, int decimals = 0) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ratioOf(double relay, double socat) { return socat > 0 ? number(relay / socat, 2) : "-"; }

// The rewriting alone, in this process: the ordinary frames, then each
// hostile shape per byte against the 1 KB frame, the two measured by turns.
void printRewriting() {
    const std::string frame1k = bench::trackingFrame(4, 10);
    const std::string frame3k = bench::trackingFrame(14, 28);
    const bench::FramePair ordinary = bench::measureBeside(frame1k, frame3k, 0.5);
    std::printf("%-44s %8s %12s %8s %8s %7s\n", "rewrite of", "bytes", "ns/frame", "allocs", "ns/byte", "ratio");
    const auto perByte = [](const bench::RewriteFigure& figure) {
        return figure.nanosPerFrame / static_cast<double>(figure.bytes);
    };
    const auto line = [&](const std::string& name, const bench::FramePair& pair) {
        const bench::RewriteFigure& figure = pair.frame;
        std::printf("%-44s %8zu %12.0f %8.2f %8.3f %7.2f\n", name.c_str(), figure.bytes, figure.nanosPerFrame,
                    figure.allocationsPerFrame, perByte(figure), perByte(figure) / perByte(pair.reference));
    };
    line("1 KB frame (ordinary, the reference)", {ordinary.reference, ordinary.reference});
    line("3 KB frame", ordinary);
    for (const bench::Shape& shape : bench::hostileShapes())
        line(shape.name, bench::measureBeside(frame1k, shape.frame, 0.4));
    std::fflush(stdout);
}

struct Options {
    std::string skerrit = besideMe("skerrit");
    std::string socat = "socat";
    long long frames = 2000;
    double seconds = 1;
    bool shapesOnly = false;
};

// The options, or the exit code when the program ends here (0 after --help,
// 2 after a mistake).
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App app(
        "Prints one table: the frame rewriting in process, then skerrit and socat (a plain forwarder) on "
        "loopback: latency and the highest loss-free rate.",
        "relay-bench");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
    app.add_option("--skerrit", o.skerrit, "the relay (default: skerrit beside relay-bench)")->type_name("PATH");
    app.add_option("--socat", o.socat, "the plain forwarder compared with (default: socat; \"\" skips it)")
        ->type_name("PATH");
    tools::addParsedOption(app, "--frames", "N", o.frames, tools::integerIn(1, 10'000'000),
                           "latency samples, one frame in flight (default 2000)", "--frames needs 1 to 10000000");
    tools::addParsedOption(app, "--seconds", "S", o.seconds, tools::numberIn(0.1, 60),
                           "length of each paced run of the rate search (default 1)", "--seconds needs 0.1 to 60");
    app.add_flag("--shapes", o.shapesOnly,
                 "only the rewriting: the ordinary frames and each hostile shape, in ns per byte and as a ratio to "
                 "the 1 KB frame measured by turns with it");
    return tools::parseCommandLine(app, argc, argv);
}

struct Loopback {
    std::vector<Latency> latency;  // skerrit to one destination, then socat if it ran
    std::vector<int> pairedRates;  // the same two
    std::vector<int> moreRates;    // skerrit to 3 and to 10 destinations
    std::size_t largeBytes = 0;
    PacedRun large;  // the 200-body frame to 10 destinations
};

// skerrit to 1, 3 and 10 destinations and socat, all running; skerrit to one
// destination and socat measured by turns.
bool measureLoopback(const Options& options, Loopback& result) {
    std::string error;
    std::unique_ptr<bench::RelayHarness> relays[3];
    const int destinationCounts[3] = {1, 3, 10};
    for (int k = 0; k < 3; ++k) {
        relays[k] = bench::RelayHarness::start(options.skerrit, destinationCounts[k], error);
        if (!relays[k]) {
            std::fprintf(stderr, "relay-bench: %s\n", error.c_str());
            return false;
        }
    }
    std::unique_ptr<bench::RelayHarness> plain;
    if (!options.socat.empty()) {
        plain = bench::RelayHarness::startSocat(options.socat, error);
        if (!plain) std::fprintf(stderr, "relay-bench: socat left out: %s\n", error.c_str());
    }
    const std::string frame1k = bench::trackingFrame(4, 10);
    std::vector<bench::RelayHarness*> paired = {relays[0].get()};
    if (plain) paired.push_back(plain.get());
    result.latency = measureLatency(paired, options.frames);
    result.pairedRates = lossFreeRates(paired, frame1k, options.seconds);
    result.moreRates = lossFreeRates({relays[1].get(), relays[2].get()}, frame1k, options.seconds);
    const std::string large = frameNumber(1, 200, 10);
    result.largeBytes = large.size();
    result.large = pacedRun(*relays[2], large, 1000, options.seconds);
    for (auto& relay : relays) relay->stop();
    if (plain) plain->stop();
    return true;
}

void printLoopback(const Options& options, Loopback& result) {
    const bool plain = result.latency.size() > 1;
    Latency& relay = result.latency[0];
    Latency none;
    Latency& other = plain ? result.latency[1] : none;
    const auto figures = [&](const char* what, double p, int decimals) {
        const double mine = relay.at(p), theirs = other.at(p);
        row(what, number(mine, decimals), plain ? number(theirs, decimals) : "-", ratioOf(mine, theirs));
    };
    figures("latency p50 (1 KB frame, one in flight), us", 50, 1);
    figures("latency p99, us", 99, 1);
    figures("latency max, us", 100, 1);
    row("latency frames lost", std::to_string(relay.lost), plain ? std::to_string(other.lost) : "-", "-");
    const int mine = result.pairedRates[0], theirs = plain ? result.pairedRates[1] : 0;
    row("loss-free rate (1 KB frames), 1 destination, /s", std::to_string(mine), plain ? std::to_string(theirs) : "-",
        plain ? ratioOf(mine, theirs) : "-");
    row("loss-free rate, 3 destinations, /s", std::to_string(result.moreRates[0]), "-", "-");
    row("loss-free rate, 10 destinations, /s", std::to_string(result.moreRates[1]), "-", "-");
    const std::string largeWhat =
        "200-body frame (" + std::to_string(result.largeBytes / 1024) + " KB) at 1,000/s, 10 dest., lost";
    const PacedRun& large = result.large;
    row(largeWhat.c_str(), std::to_string(large.expected - large.received) + " of " + std::to_string(large.expected),
        "-", "-");
    std::printf(
        "(latency: %lld frames each, skerrit and socat by turns in blocks of 100; rates: paced runs of %.1f s, "
        "doubling from 1,000/s, then bisection to within 10 %%, a rate lossy when two runs lose, skerrit and socat by "
        "turns; socat forwards to one destination only)\n",
        options.frames, options.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto exit = parseOptions(argc, argv, options)) return *exit;
    printRewriting();
    if (options.shapesOnly) return 0;
    // The relay runs in its own folder: a relative path must not change meaning.
    std::error_code ec;
    options.skerrit = std::filesystem::absolute(options.skerrit, ec).string();
    if (::access(options.skerrit.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "relay-bench: no program at %s (use --skerrit PATH)\n", options.skerrit.c_str());
        return 1;
    }
    std::printf("relay-bench: %s%s%s\n", options.skerrit.c_str(), options.socat.empty() ? "" : ", compared with ",
                options.socat.c_str());
    row("figure", "skerrit", "socat", "ratio");
    Loopback result;
    if (!measureLoopback(options, result)) return 1;
    printLoopback(options, result);
    return 0;
}
