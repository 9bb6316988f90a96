// Replaying the UDP payloads of a capture file at their recorded timing, for
// tracker-sim --replay. Reads the file twice: once to check it whole and find
// what to send, then again (once per loop) while sending, so memory stays
// small however long the capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/common/stop_signal.h"
#include "tools/common/udp_socket.h"

namespace tools {

struct ReplayOptions {
    std::string file;
    std::optional<std::uint16_t> port;  // only datagrams to this destination port
    double speed = 1.0;
    bool loop = false;
    std::optional<double> from;   // seconds after the capture's first packet
    std::optional<double> until;  // likewise
    bool verbose = false;
    std::optional<double> duration;      // stop after this many seconds
    std::optional<long long> datagrams;  // stop after this many sent
};

// Sends through `socket` (its peer set) until the capture ends, a stop
// signal arrives, or for ever with `loop`. Prints its summary with the
// timing error figures on standard output; problems on standard error.
// Returns the exit code.
int replayCapture(const ReplayOptions& options, UdpSocket& socket, const StopSignal& stop);

}  // namespace tools
