// frame-viewer: receives relayed tracking frames on a UDP port and prints, one
// line per frame, the input-device record the relay appended.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/capture/capture_file.h"
#include "tools/common/cli_options.h"
#include "tools/common/numbers.h"
#include "tools/common/stop_signal.h"
#include "tools/common/udp_socket.h"
#include "tools/common/wait_events.h"
#include "tools/viewer/device_record.h"

namespace {

using namespace tools;

// Filled by parseOptions; the Viewer keeps a reference to it for the whole run.
struct ViewerOptions {
    // Port 0 lets the system choose the port, which main prints once bound.
    Endpoint listen{"127.0.0.1", 0};
    bool all = false;
    bool raw = false;
    bool changes = false;
    bool quiet = false;
    std::optional<std::string> recordFile;
    std::optional<long long> countLimit;
    std::optional<double> duration;
};

// The options, or the exit code when the program ends here.
std::optional<int> parseOptions(int argc, char** argv, ViewerOptions& o) {
    CLI::App app("Prints each received tracking frame's input-device record (6df2), one line per frame.",
                 "frame-viewer");
    // A repeated option keeps its last value instead of being rejected.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
    app.footer("Ends on Ctrl-C or SIGTERM.");
    addParsedOption(
        app, "--listen", "[HOST:]PORT", o.listen, [](const std::string& text) { return parseEndpoint(text, true); },
        "where to receive (default 127.0.0.1:0, the system picks the port; the address is printed as "
        "\"frame-viewer: listening on HOST:PORT\")",
        "--listen needs [HOST:]PORT");
    app.add_flag("--all", o.all, "also print every line of each frame, indented");
    app.add_flag("--raw", o.raw, "print the 6df2 line as received instead of the summary");
    app.add_flag("--changes", o.changes,
                 "print a frame only when keys, joystick or the published body changed, and otherwise one a second");
    addParsedOption(app, "--count", "N", o.countLimit, integerIn(1, 1LL << 60), "end after N frames",
                    "--count needs a positive count");
    addParsedOption(app, "--duration", "SEC", o.duration, numberIn(0.001, 1e7), "end after SEC seconds",
                    "--duration needs seconds");
    addParsedOption(app, "--record", "FILE", o.recordFile, nonEmpty,
                    "also write every datagram received, with its arrival time and addresses, to FILE as a pcap "
                    "capture (for tracker-sim --replay, Wireshark or tcpdump)",
                    "--record needs a file name");
    app.add_flag("--quiet", o.quiet, "print no line per frame (with --record: just record)");
    return parseCommandLine(app, argc, argv);
}

// Receives frames and prints (or records) each until stopped or a limit.
class Viewer {
public:
    Viewer(const ViewerOptions& options, UdpSocket& socket, std::optional<CaptureWriter>& recorder)
        : o_(options), socket_(socket), recorder_(recorder) {}

    // The exit code.
    int run(const StopSignal& stop) {
        // The deadline counts from the Viewer's construction; without --duration no deadline is
        // passed to waitEvents.
        const std::optional<Clock::time_point> end =
            o_.duration ? std::optional(start_ + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(*o_.duration)))
                        : std::nullopt;
        // Slot 0 watches the stop signal, slot 1 the socket; the loop reads revents by these
        // positions.
        pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {socket_.fd(), POLLIN, 0}};
        while (!done_ && !stop.raised()) {
            fds[0].revents = fds[1].revents = 0;
            const int ready = waitEvents(fds, end);
            // A wait result of zero or less, or a readable stop descriptor, ends the loop.
            if (ready <= 0 || fds[0].revents) break;
            long n;
            // Drains every waiting datagram until receive returns a negative value; the recording
            // overload also fills arrival_, which record reads, and the done_ check stops at
            // exactly the --count limit.
            while (!done_ && (n = recorder_ ? socket_.receive(buffer_, arrival_) : socket_.receive(buffer_)) >= 0) {
                const std::string_view frame(buffer_.data(), static_cast<std::size_t>(n));
                const auto now = Clock::now();
                // A failed write ends the run at once with exit code 1, without going through
                // finishRecording.
                if (recorder_ && !record(frame, now)) return 1;
                if (shows(frame, now)) print(frame, now);
                // Every received frame counts toward --count, including those that shows
                // suppresses.
                if (o_.countLimit && ++frames_ >= *o_.countLimit) done_ = true;
            }
        }
        return finishRecording() ? 0 : 1;
    }

private:
    bool record(std::string_view frame, Clock::time_point now) {
        const UdpAddressing addressing{arrival_.sourceAddress, arrival_.sourcePort, arrival_.destinationAddress,
                                       arrival_.destinationPort};
        if (!recorder_->write(arrival_.wallClockNs, addressing, frame)) {
            std::fprintf(stderr, "frame-viewer: cannot write to %s\n", o_.recordFile->c_str());
            return false;
        }
        ++recorded_;
        // At most a second of recording is lost if the viewer is killed.
        if (now - lastFlush_ >= std::chrono::seconds(1)) {
            recorder_->flush();
            lastFlush_ = now;
        }
        return true;
    }

    // Whether the frame gets a line (with --changes: a change, or a second gone by).
    bool shows(std::string_view frame, Clock::time_point now) {
        if (o_.quiet) return false;
        if (!o_.changes) return true;
        std::string state = frameState(frame);
        // A frame is suppressed only when its state matches the last printed one and that print
        // was under a second ago; the first frame always prints because lastPrinted_ starts empty.
        if (state == lastState_ && lastPrinted_ && now - *lastPrinted_ < std::chrono::seconds(1)) return false;
        lastState_ = std::move(state);
        lastPrinted_ = now;
        return true;
    }

    void print(std::string_view frame, Clock::time_point now) const {
        // Seconds since the Viewer was constructed, printed as e.g. "   1.250".
        const double at = std::chrono::duration<double>(now - start_).count();
        std::string text;
        if (o_.raw) {
            const auto record = findDeviceRecord(frame);
            text = record ? std::string(*record) : "(no 6df2 record)";
        } else {
            text = describeFrame(frame);
        }
        std::printf("%8.3f %s\n", at, text.c_str());
        if (o_.all)
            for (const auto line : frameLines(frame))
                std::printf("           %.*s\n", static_cast<int>(line.size()), line.data());
        // Flushed after each frame so output piped to another program appears at once.
        std::fflush(stdout);
    }

    bool finishRecording() {
        if (!recorder_) return true;
        if (!recorder_->close()) {
            std::fprintf(stderr, "frame-viewer: cannot write to %s\n", o_.recordFile->c_str());
            return false;
        }
        // recorded_ counts only the datagrams whose writes succeeded.
        std::printf("frame-viewer: recorded %lld datagrams to %s\n", recorded_, o_.recordFile->c_str());
        return true;
    }

    const ViewerOptions& o_;
    UdpSocket& socket_;
    std::optional<CaptureWriter>& recorder_;
    // start_ is declared before lastFlush_, so lastFlush_ is initialized from an already-set
    // start_; reordering these members would break that.
    const Clock::time_point start_ = Clock::now();
    // 65536 bytes is more than the largest UDP payload, so one buffer fits any datagram.
    std::vector<char> buffer_ = std::vector<char>(65536);
    Arrival arrival_;
    long long frames_ = 0;
    long long recorded_ = 0;
    bool done_ = false;
    std::string lastState_;
    std::optional<Clock::time_point> lastPrinted_;
    Clock::time_point lastFlush_ = start_;
};

}  // namespace

int main(int argc, char** argv) {
    ViewerOptions options;
    // parseOptions returns an exit code when the program ends during option parsing.
    if (const auto exit = parseOptions(argc, argv, options)) return *exit;

    std::string error;
    auto socket = UdpSocket::open(error);
    if (!socket || !socket->bind(options.listen, error)) {
        std::fprintf(stderr, "frame-viewer: %s\n", error.c_str());
        return 1;
    }
    std::optional<CaptureWriter> recorder;
    if (options.recordFile) {
        // Arrival details are enabled before the writer is created, because record needs the
        // arrival time and addresses; either failure leaves its message in error.
        if (!socket->enableArrivalDetails(error) || !(recorder = CaptureWriter::create(*options.recordFile, error))) {
            std::fprintf(stderr, "frame-viewer: %s\n", error.c_str());
            return 1;
        }
    }
    StopSignal stop;
    // localPort gives the bound port, so a requested port 0 prints the port the system chose.
    std::printf("frame-viewer: listening on %s:%u\n", options.listen.host.c_str(),
                static_cast<unsigned>(socket->localPort()));
    std::fflush(stdout);
    // The Viewer keeps references to options, socket and recorder, all of which live in main until
    // run returns.
    return Viewer(options, *socket, recorder).run(stop);
}
