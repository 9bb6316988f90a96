// tracker-sim: a stand-in for an optical tracking system. Sends ASCII tracking
// frames with a few moving bodies to one UDP destination at a fixed rate, on
// absolute deadlines so the rate does not drift.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tools/common/cli_options.h"
#include "tools/common/numbers.h"
#include "tools/common/stop_signal.h"
#include "tools/common/udp_socket.h"
#include "tools/common/wait_events.h"
#include "tools/tracker/capture_replay.h"
#include "tools/tracker/tracking_frame.h"

namespace {

using namespace tools;

// Parsed command line. The frame limit and duration also bound a replay, where main copies them,
// together with verbose, into the replay options.
struct TrackerOptions {
    std::optional<Endpoint> to;
    double rate = 60.0;
    FrameOptions frame;
    std::optional<long long> frameLimit;
    std::optional<double> duration;
    // Counter of the first frame. Each frame carries first plus its slot, so slots skipped for
    // lateness also skip counters.
    long long first = 1;
    bool verbose = false;
    ReplayOptions replay;  // replay.file empty: no replay
};

// Registers the frame generator's options. --to is required in both modes, and the limit options
// end a replay too.
void addFrameOptions(CLI::App& app, TrackerOptions& o) {
    addParsedOption(
        app, "--to", "HOST:PORT", o.to, [](const std::string& text) { return parseEndpoint(text); },
        "destination HOST:PORT (HOST defaults to 127.0.0.1 when only a port is given)", "--to needs HOST:PORT")
        ->required();
    // The period is 1/rate, so 60 Hz gives about 16.7 ms between deadlines.
    addParsedOption(app, "--rate", "HZ", o.rate, numberIn(0.1, 2000.0), "frames per second, 0.1 to 2000 (default 60)",
                    "--rate needs a number from 0.1 to 2000");
    addParsedOption(app, "--bodies", "N", o.frame.bodies, integerIn<int>(0, 50),
                    "moving 6d bodies with ids 0..N-1, 0 to 50 (default 3)", "--bodies needs a count from 0 to 50");
    addParsedOption(app, "--markers", "N", o.frame.markers, integerIn<int>(0, 50),
                    "single markers in the 3d record, 0 to 50 (default 2)", "--markers needs a count from 0 to 50");
    addParsedOption(app, "--frames", "N", o.frameLimit, integerIn(1, 1LL << 60),
                    "stop after N frames (a replay: N datagrams)", "--frames needs a positive count");
    addParsedOption(app, "--duration", "SEC", o.duration, numberIn(0.001, 1e7), "stop after SEC seconds (a replay too)",
                    "--duration needs seconds");
    addParsedOption(app, "--first", "N", o.first, integerIn(0, 1LL << 60), "counter of the first frame (default 1)",
                    "--first needs a counter");
    // These flags only switch FrameOptions defaults off; giving one twice has the same effect as
    // once.
    app.add_flag_callback(
        "--lf", [&o] { o.frame.crlf = false; }, "end lines with a bare line feed instead of CR LF");
    app.add_flag_callback(
        "--no-ts", [&o] { o.frame.timestamp = false; }, "leave out the ts line");
    app.add_flag("--verbose", o.verbose, "print every frame sent");
}

// Registers --replay and the options tied to it. Each of those needs --replay and shares its help
// group, so CLI11 rejects, for example, --speed given without --replay.
void addReplayOptions(CLI::App& app, TrackerOptions& o) {
    ReplayOptions& r = o.replay;
    CLI::Option* replay = addParsedOption(
        app, "--replay", "FILE", r.file, nonEmpty,
        "send the UDP payloads of FILE (pcap or pcapng, ours or a tcpdump -w file) at their recorded timing",
        "--replay needs a capture file");
    replay->group("Replaying a capture instead");
    const auto needsReplay = [replay](CLI::Option* option) { option->needs(replay)->group(replay->get_group()); };
    needsReplay(addParsedOption(app, "--port", "N", r.port, integerIn<std::uint16_t>(1, 65535),
                                "only datagrams sent to destination port N (other traffic is always passed over)",
                                "--port needs a port from 1 to 65535"));
    needsReplay(addParsedOption(app, "--speed", "X", r.speed, numberIn(0.01, 1000.0),
                                "play X times as fast, 0.01 to 1000 (default 1)",
                                "--speed needs a factor from 0.01 to 1000"));
    needsReplay(app.add_flag("--loop", r.loop, "start again at the end, until stopped"));
    needsReplay(addParsedOption(app, "--from", "SEC", r.from, numberIn(0.0, 1e9),
                                "start SEC seconds after the capture's first packet", "--from needs seconds"));
    needsReplay(addParsedOption(app, "--until", "SEC", r.until, numberIn(0.0, 1e9),
                                "end SEC seconds after the capture's first packet", "--until needs seconds"));
}

// The options, or the exit code when the program ends here.
std::optional<int> parseOptions(int argc, char** argv, TrackerOptions& options) {
    CLI::App app("Sends simulated ASCII tracking frames (fr, ts, 6dcal, 6d, 3d) over UDP.", "tracker-sim");
    // With TakeLast, "--rate 30 --rate 50" runs at 50 Hz.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
    app.footer(
        "A replay's summary gives the timing error against the recording (p50, p99, max).\n"
        "Ends on Ctrl-C, SIGTERM, or when --frames/--duration is reached.");
    addFrameOptions(app, options);
    addReplayOptions(app, options);
    // An exit code from parseCommandLine is passed back unchanged and main returns it.
    if (const auto exit = parseCommandLine(app, argc, argv)) return exit;
    const ReplayOptions& r = options.replay;
    // Equal bounds pass the check: --from 5 --until 5 selects only datagrams stamped exactly 5 s
    // in.
    if (r.from && r.until && *r.until < *r.from) {
        std::fprintf(stderr, "tracker-sim: --until must not come before --from\n%s", app.help().c_str());
        return 2;
    }
    return std::nullopt;
}

// Sends frames on absolute deadlines until stopped or a limit is reached.
int sendFrames(const TrackerOptions& o, UdpSocket& socket, const StopSignal& stop) {
    // The floating-point period is truncated to the clock's tick.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.rate));
    const auto start = Clock::now();
    // Measured from the same start as the pacer. A frame whose deadline is at or after this end is
    // not sent.
    const std::optional<Clock::time_point> end =
        o.duration
            ? std::optional(start +
                            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.duration)))
            : std::nullopt;
    Pacer pacer(period, start);
    std::printf("tracker-sim: %d bodies, %d markers at %g Hz to %s:%u\n", o.frame.bodies, o.frame.markers, o.rate,
                o.to->host.c_str(), static_cast<unsigned>(o.to->port));
    std::fflush(stdout);

    long long sent = 0, refused = 0, skipped = 0;
    // Waiting on the stop descriptor lets a stop signal end a wait early instead of after a whole
    // period.
    pollfd fds[1] = {{stop.fd(), POLLIN, 0}};
    for (;;) {
        // Checked before waiting, so the loop never sleeps toward a deadline it would not use.
        if (end && pacer.deadline() >= *end) break;
        const int ready = waitEvents(fds, pacer.deadline());
        if (ready != 0 || stop.raised()) break;
        // Motion follows the slot, not the wake-up time, so the bodies move smoothly.
        const double seconds = std::chrono::duration<double>(period * pacer.slot()).count();
        // For example, at 60 Hz slot 120 is 2 s into the motion. With the default first of 1, slot
        // 0 carries counter 1.
        const std::string text =
            buildTrackingFrame(static_cast<std::uint64_t>(o.first + pacer.slot()), seconds, o.frame);
        // A refused send is only counted; the frame still counts as sent and pacing goes on.
        if (!socket.send(text)) ++refused;
        ++sent;
        if (o.verbose) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        // Tested after the send, so --frames N sends exactly N frames unless stopped earlier.
        if (o.frameLimit && sent >= *o.frameLimit) break;
        // Whatever advance() returns is added to the figure reported as skipped late.
        skipped += pacer.advance();
    }

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The rate counts the gaps between frames, so 61 frames in 1.0 s prints 60.0 Hz. With fewer
    // than two frames it prints 0.0.
    std::printf(
        "tracker-sim: sent %lld frames in %.2f s (%.1f Hz between first and last), %lld skipped late, %lld send failures\n",
        sent, elapsed, sent > 1 && elapsed > 0 ? static_cast<double>(sent - 1) / elapsed : 0.0, skipped, refused);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TrackerOptions options;
    if (const auto exit = parseOptions(argc, argv, options)) return *exit;

    std::string error;
    auto socket = UdpSocket::open(error);
    // One socket with its peer set here serves both modes. A failure to open it or to set the peer
    // exits with 1.
    if (!socket || !socket->setPeer(*options.to, error)) {
        std::fprintf(stderr, "tracker-sim: %s\n", error.c_str());
        return 1;
    }
    StopSignal stop;
    // An empty replay file name selects generated frames.
    if (options.replay.file.empty()) return sendFrames(options, *socket, stop);
    // A copy, so the parsed options stay unchanged. The shared limits and verbose replace the
    // replay's own fields, which no option sets.
    ReplayOptions replay = options.replay;
    replay.verbose = options.verbose;
    replay.duration = options.duration;
    replay.datagrams = options.frameLimit;
    return replayCapture(replay, *socket, stop);
}
