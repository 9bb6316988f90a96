// frame-viewer: receives relayed tracking frames on a UDP port and prints, one
// line per frame, the input-device record the relay appended.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../capture/capture_file.h"
#include "../common/command_line.h"
#include "../common/numbers.h"
#include "../common/stop_signal.h"
#include "../common/udp_socket.h"
#include "../common/wait_events.h"
#include "device_record.h"

namespace {

const char* const kUsage =
    "usage: frame-viewer [--listen [HOST:]PORT] [options]\n"
    "Prints each received tracking frame's input-device record (6df2), one line per frame.\n"
    "  --listen [HOST:]PORT  where to receive (default 127.0.0.1:0, the system picks the port;\n"
    "                        the address is printed as \"frame-viewer: listening on HOST:PORT\")\n"
    "  --all                 also print every line of each frame, indented\n"
    "  --raw                 print the 6df2 line as received instead of the summary\n"
    "  --changes             print a frame only when keys, joystick or the published body\n"
    "                        changed, and otherwise one a second\n"
    "  --count N             end after N frames\n"
    "  --duration SEC        end after SEC seconds\n"
    "  --record FILE         also write every datagram received, with its arrival time and\n"
    "                        addresses, to FILE as a pcap capture (for tracker-sim --replay,\n"
    "                        Wireshark or tcpdump)\n"
    "  --quiet               print no line per frame (with --record: just record)\n"
    "Ends on Ctrl-C or SIGTERM.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tools;
    Endpoint listen{"127.0.0.1", 0};
    bool all = false, raw = false, changes = false, quiet = false;
    std::optional<std::string> recordFile;
    std::optional<long long> countLimit;
    std::optional<double> duration;

    CommandLine args(argc, argv, "frame-viewer", kUsage);
    auto usageError = [&args](const std::string& message) { return args.error(message); };
    while (args.next()) {
        const std::string& arg = args.arg();
        auto value = [&args] { return args.value(); };
        if (args.isHelp()) {
            return args.help();
        } else if (arg == "--listen") {
            const auto v = value();
            const auto e = v ? parseEndpoint(*v, true) : std::nullopt;
            if (!e) return usageError("--listen needs [HOST:]PORT");
            listen = *e;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--changes") {
            changes = true;
        } else if (arg == "--record") {
            const auto v = value();
            if (!v || v->empty()) return usageError("--record needs a file name");
            recordFile = *v;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--count") {
            const auto v = value();
            if (!v || !(countLimit = parseInteger(*v, 1, 1LL << 60)))
                return usageError("--count needs a positive count");
        } else if (arg == "--duration") {
            const auto v = value();
            if (!v || !(duration = parseNumber(*v, 0.001, 1e7))) return usageError("--duration needs seconds");
        } else {
            return usageError("unknown option " + arg);
        }
    }

    std::string error;
    auto socket = UdpSocket::open(error);
    if (!socket || !socket->bind(listen, error)) {
        std::fprintf(stderr, "frame-viewer: %s\n", error.c_str());
        return 1;
    }
    std::optional<CaptureWriter> recorder;
    if (recordFile) {
        if (!socket->enableArrivalDetails(error) || !(recorder = CaptureWriter::create(*recordFile, error))) {
            std::fprintf(stderr, "frame-viewer: %s\n", error.c_str());
            return 1;
        }
    }
    StopSignal stop;
    std::printf("frame-viewer: listening on %s:%u\n", listen.host.c_str(), static_cast<unsigned>(socket->localPort()));
    std::fflush(stdout);

    const auto start = Clock::now();
    const std::optional<Clock::time_point> end =
        duration ? std::optional(start +
                                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*duration)))
                 : std::nullopt;
    std::vector<char> buffer(65536);
    long long frames = 0;
    std::string lastState;
    std::optional<Clock::time_point> lastPrinted;
    pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {socket->fd(), POLLIN, 0}};
    bool done = false;
    Arrival arrival;
    long long recorded = 0;
    auto lastFlush = start;
    while (!done && !stop.raised()) {
        fds[0].revents = fds[1].revents = 0;
        const int ready = waitEvents(fds, end);
        if (ready <= 0 || fds[0].revents) break;
        long n;
        while (!done && (n = recorder ? socket->receive(buffer, arrival) : socket->receive(buffer)) >= 0) {
            const std::string_view frame(buffer.data(), static_cast<std::size_t>(n));
            const auto now = Clock::now();
            if (recorder) {
                const UdpAddressing addressing{arrival.sourceAddress, arrival.sourcePort, arrival.destinationAddress,
                                               arrival.destinationPort};
                if (!recorder->write(arrival.wallClockNs, addressing, frame)) {
                    std::fprintf(stderr, "frame-viewer: cannot write to %s\n", recordFile->c_str());
                    return 1;
                }
                ++recorded;
                // At most a second of recording is lost if the viewer is killed.
                if (now - lastFlush >= std::chrono::seconds(1)) {
                    recorder->flush();
                    lastFlush = now;
                }
            }
            if (quiet) {
                if (countLimit && ++frames >= *countLimit) done = true;
                continue;
            }
            if (changes) {
                std::string state = frameState(frame);
                const bool quiet = state == lastState && lastPrinted && now - *lastPrinted < std::chrono::seconds(1);
                if (quiet) {
                    if (countLimit && ++frames >= *countLimit) done = true;
                    continue;
                }
                lastState = std::move(state);
                lastPrinted = now;
            }
            const double at = std::chrono::duration<double>(now - start).count();
            std::string text;
            if (raw) {
                const auto record = findDeviceRecord(frame);
                text = record ? std::string(*record) : "(no 6df2 record)";
            } else {
                text = describeFrame(frame);
            }
            std::printf("%8.3f %s\n", at, text.c_str());
            if (all)
                for (const auto line : frameLines(frame))
                    std::printf("           %.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
            if (countLimit && ++frames >= *countLimit) done = true;
        }
    }
    if (recorder) {
        if (!recorder->close()) {
            std::fprintf(stderr, "frame-viewer: cannot write to %s\n", recordFile->c_str());
            return 1;
        }
        std::printf("frame-viewer: recorded %lld datagrams to %s\n", recorded, recordFile->c_str());
    }
    return 0;
}
