// relay-bench: measures a real skerrit on loopback. Latency: one tracking
// frame in, wait for the rewritten frame out, repeated; percentiles printed.
// Throughput: frames kept in flight up to a window, frames per second printed.
// Prints figures only; it passes or fails nothing.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/numbers.h"
#include "common/udp_socket.h"
#include "common/wait_events.h"
#include "relay_harness.h"
#include "rewrite_measure.h"
#include "tracker/tracking_frame.h"

namespace {

using namespace std::chrono_literals;
using tools::Clock;

const char* const kUsage =
    "usage: relay-bench [options]\n"
    "Starts skerrit in a temporary folder (controller on a pseudo-terminal, one loopback\n"
    "destination) and measures it.\n"
    "  --skerrit PATH        the relay (default: skerrit beside relay-bench)\n"
    "  --frames N            latency samples, one frame in flight (default 2000)\n"
    "  --throughput N        frames for the throughput run (default 20000; 0 skips it)\n"
    "  --window N            frames in flight during the throughput run (default 16)\n"
    "  --bodies N            6d bodies per frame (default 3)\n"
    "  --controller-hz HZ    also write joystick lines to the controller at HZ (default 0)\n";

std::string defaultSkerrit() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "skerrit" : (self.parent_path() / "skerrit").string();
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// The frame counter of a relayed frame ("fr N" on its first line), -1 if none.
long long counterOf(const char* data, long size) {
    const std::string_view text(data, static_cast<std::size_t>(size));
    if (!text.starts_with("fr ")) return -1;
    long long v = 0;
    for (std::size_t i = 3; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::string skerrit = defaultSkerrit();
    long long frames = 2000, throughputFrames = 20000, window = 16, bodies = 3;
    double controllerHz = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        auto count = [&](long long& out, long long min, long long max) {
            const auto v = tools::parseInteger(value, min, max);
            if (!v) return false;
            out = *v;
            ++i;
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--skerrit" && !value.empty()) {
            skerrit = value;
            ++i;
        } else if (arg == "--frames") {
            ok = count(frames, 1, 10'000'000);
        } else if (arg == "--throughput") {
            ok = count(throughputFrames, 0, 100'000'000);
        } else if (arg == "--window") {
            ok = count(window, 1, 1000);
        } else if (arg == "--bodies") {
            ok = count(bodies, 0, 50);
        } else if (arg == "--controller-hz") {
            const auto v = tools::parseNumber(value, 0, 10000);
            ok = v.has_value();
            if (ok) controllerHz = *v, ++i;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "relay-bench: bad option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // The rewriting alone, in this process: time and heap allocations per frame.
    std::printf("%-40s %12s %14s\n", "rewrite, in process", "ns/frame", "allocs/frame");
    const struct {
        const char* name;
        std::string frame;
    } rewriteCases[] = {{"1 KB frame (4 bodies, 10 markers)", bench::trackingFrame(4, 10)},
                        {"3 KB frame (14 bodies, 28 markers)", bench::trackingFrame(14, 28)},
                        {"60 KB hostile \"6d 1 [[[[...\"", bench::hostileFrame(60000)}};
    for (const auto& rewriteCase : rewriteCases) {
        const bench::RewriteFigure figure = bench::measureRewrite(rewriteCase.frame, 0.5);
        std::printf("%-40s %12.0f %14.2f   (%zu bytes)\n", rewriteCase.name, figure.nanosPerFrame,
                    figure.allocationsPerFrame, figure.bytes);
    }

    // The relay runs in its own folder: a relative path must not change meaning.
    std::error_code ec;
    skerrit = std::filesystem::absolute(skerrit, ec).string();
    if (::access(skerrit.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "relay-bench: no program at %s (use --skerrit PATH)\n", skerrit.c_str());
        return 1;
    }
    std::string error;
    auto relay = bench::RelayHarness::start(skerrit, error);
    if (!relay) {
        std::fprintf(stderr, "relay-bench: %s\n", error.c_str());
        return 1;
    }
    auto tracker = tools::UdpSocket::open(error);
    if (!tracker || !tracker->setPeer(relay->relay(), error)) {
        std::fprintf(stderr, "relay-bench: %s\n", error.c_str());
        return 1;
    }

    tools::FrameOptions options;
    options.bodies = static_cast<int>(bodies);
    std::vector<char> buffer(65536);
    pollfd sink{relay->sink().fd(), POLLIN, 0};
    const auto controllerPeriod =
        controllerHz > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / controllerHz))
                         : Clock::duration::zero();
    auto nextControllerLine = Clock::now();
    long long controllerLines = 0;
    auto feedController = [&] {
        if (controllerHz <= 0 || Clock::now() < nextControllerLine) return;
        relay->controllerLine("Joystick_X " + std::to_string(controllerLines++ % 201 - 100));
        nextControllerLine += controllerPeriod;
    };

    // Latency: one frame in flight at a time.
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(frames));
    long long lost = 0;
    std::size_t inBytes = 0, outBytes = 0;
    for (long long i = 1; i <= frames; ++i) {
        feedController();
        const std::string frame = tools::buildTrackingFrame(static_cast<std::uint64_t>(i), static_cast<double>(i) / 60, options);
        inBytes = frame.size();
        const auto sent = Clock::now();
        tracker->send(frame);
        bool got = false;
        while (!got) {
            if (tools::waitEvents({&sink, 1}, sent + 1s) <= 0) break;
            const long n = relay->sink().receive(buffer);
            if (n > 0 && counterOf(buffer.data(), n) == i) {
                micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                outBytes = static_cast<std::size_t>(n);
                got = true;
            }
        }
        if (!got) ++lost;
    }
    std::sort(micros.begin(), micros.end());
    double mean = 0;
    for (double m : micros) mean += m;
    mean = micros.empty() ? 0 : mean / static_cast<double>(micros.size());
    std::printf("relay-bench: %s\n", skerrit.c_str());
    std::printf("frame: %zu bytes in (%lld bodies), %zu bytes out\n", inBytes, bodies, outBytes);
    std::printf("latency over %zu frames (%lld lost), one in flight, microseconds:\n", micros.size(), lost);
    std::printf("  min %.1f  p50 %.1f  p90 %.1f  p99 %.1f  p99.9 %.1f  max %.1f  mean %.1f\n",
                micros.empty() ? 0 : micros.front(), percentile(micros, 50), percentile(micros, 90),
                percentile(micros, 99), percentile(micros, 99.9), micros.empty() ? 0 : micros.back(), mean);

    // Throughput: keep up to `window` frames in flight.
    if (throughputFrames > 0) {
        long long sentCount = 0, done = 0, received = 0, lostInFlight = 0;
        const auto start = Clock::now();
        while (done < throughputFrames) {
            feedController();
            while (sentCount - done < window && sentCount < throughputFrames) {
                ++sentCount;
                tracker->send(tools::buildTrackingFrame(static_cast<std::uint64_t>(1'000'000 + sentCount),
                                                        static_cast<double>(sentCount) / 60, options));
            }
            if (tools::waitEvents({&sink, 1}, Clock::now() + 200ms) <= 0) {
                // Nothing for 200 ms: what is in flight was lost; refill the window.
                lostInFlight += sentCount - done;
                done = sentCount;
                continue;
            }
            while (relay->sink().receive(buffer) > 0) {
                ++received;
                ++done;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("throughput: %lld frames, window %lld: %.0f frames/s received, %.1f MB/s out, %lld lost\n",
                    sentCount, window, static_cast<double>(received) / seconds,
                    static_cast<double>(received) * static_cast<double>(outBytes) / seconds / 1e6, lostInFlight);
    }
    if (controllerHz > 0) std::printf("controller: %lld joystick lines written during the runs\n", controllerLines);
    relay->stop();
    return 0;
}
