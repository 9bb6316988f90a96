// tracker-sim: a stand-in for an optical tracking system. Sends ASCII tracking
// frames with a few moving bodies to one UDP destination at a fixed rate, on
// absolute deadlines so the rate does not drift.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "../common/command_line.h"
#include "../common/numbers.h"
#include "../common/stop_signal.h"
#include "../common/udp_socket.h"
#include "../common/wait_events.h"
#include "capture_replay.h"
#include "tracking_frame.h"

namespace {

const char* const kUsage =
    "usage: tracker-sim --to HOST:PORT [options]\n"
    "Sends simulated ASCII tracking frames (fr, ts, 6dcal, 6d, 3d) over UDP.\n"
    "  --to HOST:PORT   destination (HOST defaults to 127.0.0.1 when only a port is given)\n"
    "  --rate HZ        frames per second, 0.1 to 2000 (default 60)\n"
    "  --bodies N       moving 6d bodies with ids 0..N-1, 0 to 50 (default 3)\n"
    "  --markers N      single markers in the 3d record, 0 to 50 (default 2)\n"
    "  --frames N       stop after N frames\n"
    "  --duration SEC   stop after SEC seconds\n"
    "  --first N        counter of the first frame (default 1)\n"
    "  --lf             end lines with a bare line feed instead of CR LF\n"
    "  --no-ts          leave out the ts line\n"
    "  --verbose        print every frame sent\n"
    "Replaying a capture instead (pcap or pcapng, ours or a tcpdump -w file):\n"
    "  --replay FILE    send the UDP payloads of FILE at their recorded timing\n"
    "  --port N         only datagrams sent to destination port N (other traffic is always passed over)\n"
    "  --speed X        play X times as fast, 0.01 to 1000 (default 1)\n"
    "  --loop           start again at the end, until stopped\n"
    "  --from SEC       start SEC seconds after the capture's first packet\n"
    "  --until SEC      end SEC seconds after the capture's first packet\n"
    "  --frames and --duration limit a replay as well.\n"
    "  The summary gives the timing error against the recording (p50, p99, max).\n"
    "Ends on Ctrl-C, SIGTERM, or when --frames/--duration is reached.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tools;
    std::optional<Endpoint> to;
    double rate = 60.0;
    FrameOptions frame;
    std::optional<long long> frameLimit;
    std::optional<double> duration;
    long long first = 1;
    bool verbose = false;
    std::optional<ReplayOptions> replay;
    ReplayOptions replayOptions;

    CommandLine args(argc, argv, "tracker-sim", kUsage);
    auto usageError = [&args](const std::string& message) { return args.error(message); };
    while (args.next()) {
        const std::string& arg = args.arg();
        auto value = [&args] { return args.value(); };
        if (args.isHelp()) {
            return args.help();
        } else if (arg == "--to") {
            const auto v = value();
            if (!v || !(to = parseEndpoint(*v))) return usageError("--to needs HOST:PORT");
        } else if (arg == "--rate") {
            const auto v = value();
            const auto r = v ? parseNumber(*v, 0.1, 2000.0) : std::nullopt;
            if (!r) return usageError("--rate needs a number from 0.1 to 2000");
            rate = *r;
        } else if (arg == "--bodies" || arg == "--markers") {
            const auto v = value();
            const auto n = v ? parseInteger(*v, 0, 50) : std::nullopt;
            if (!n) return usageError(arg + " needs a count from 0 to 50");
            (arg == "--bodies" ? frame.bodies : frame.markers) = static_cast<int>(*n);
        } else if (arg == "--frames") {
            const auto v = value();
            if (!v || !(frameLimit = parseInteger(*v, 1, 1LL << 60)))
                return usageError("--frames needs a positive count");
        } else if (arg == "--duration") {
            const auto v = value();
            if (!v || !(duration = parseNumber(*v, 0.001, 1e7))) return usageError("--duration needs seconds");
        } else if (arg == "--first") {
            const auto v = value();
            const auto n = v ? parseInteger(*v, 0, 1LL << 60) : std::nullopt;
            if (!n) return usageError("--first needs a counter");
            first = *n;
        } else if (arg == "--lf") {
            frame.crlf = false;
        } else if (arg == "--no-ts") {
            frame.timestamp = false;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--replay") {
            const auto v = value();
            if (!v || v->empty()) return usageError("--replay needs a capture file");
            replayOptions.file = *v;
            replay = replayOptions;
        } else if (arg == "--port") {
            const auto v = value();
            const auto n = v ? parseInteger(*v, 1, 65535) : std::nullopt;
            if (!n) return usageError("--port needs a port from 1 to 65535");
            replayOptions.port = static_cast<std::uint16_t>(*n);
        } else if (arg == "--speed") {
            const auto v = value();
            const auto x = v ? parseNumber(*v, 0.01, 1000.0) : std::nullopt;
            if (!x) return usageError("--speed needs a factor from 0.01 to 1000");
            replayOptions.speed = *x;
        } else if (arg == "--loop") {
            replayOptions.loop = true;
        } else if (arg == "--from" || arg == "--until") {
            const auto v = value();
            const auto x = v ? parseNumber(*v, 0.0, 1e9) : std::nullopt;
            if (!x) return usageError(arg + " needs seconds");
            (arg == "--from" ? replayOptions.from : replayOptions.until) = *x;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (!to) return usageError("--to HOST:PORT is required");
    const bool replayOnly = replayOptions.port || replayOptions.loop || replayOptions.from || replayOptions.until ||
                            replayOptions.speed != 1.0;
    if (replayOnly && !replay) return usageError("--port, --speed, --loop, --from and --until need --replay");
    if (replayOptions.from && replayOptions.until && *replayOptions.until < *replayOptions.from)
        return usageError("--until must not come before --from");

    std::string error;
    auto socket = UdpSocket::open(error);
    if (!socket || !socket->setPeer(*to, error)) {
        std::fprintf(stderr, "tracker-sim: %s\n", error.c_str());
        return 1;
    }

    StopSignal stop;
    if (replay) {
        replayOptions.file = replay->file;
        replayOptions.verbose = verbose;
        replayOptions.duration = duration;
        replayOptions.datagrams = frameLimit;
        return replayCapture(replayOptions, *socket, stop);
    }
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const auto start = Clock::now();
    const std::optional<Clock::time_point> end =
        duration ? std::optional(start +
                                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*duration)))
                 : std::nullopt;
    Pacer pacer(period, start);

    std::printf("tracker-sim: %d bodies, %d markers at %g Hz to %s:%u\n", frame.bodies, frame.markers, rate,
                to->host.c_str(), static_cast<unsigned>(to->port));
    std::fflush(stdout);

    long long sent = 0, refused = 0, skipped = 0;
    pollfd fds[1] = {{stop.fd(), POLLIN, 0}};
    for (;;) {
        if (end && pacer.deadline() >= *end) break;
        const int ready = waitEvents(fds, pacer.deadline());
        if (ready != 0 || stop.raised()) break;
        // Motion follows the slot, not the wake-up time, so the bodies move smoothly.
        const double seconds = std::chrono::duration<double>(period * pacer.slot()).count();
        const std::string text = buildTrackingFrame(static_cast<std::uint64_t>(first + pacer.slot()), seconds, frame);
        if (!socket->send(text)) ++refused;
        ++sent;
        if (verbose) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        if (frameLimit && sent >= *frameLimit) break;
        skipped += pacer.advance();
    }

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "tracker-sim: sent %lld frames in %.2f s (%.1f Hz between first and last), %lld skipped late, %lld send failures\n",
        sent, elapsed, sent > 1 && elapsed > 0 ? static_cast<double>(sent - 1) / elapsed : 0.0, skipped, refused);
    return 0;
}
