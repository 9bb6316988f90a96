// The text of one simulated tracking frame: fr, ts, 6dcal, 6d and 3d records,
// one per line, the way an optical tracker sends them in ASCII over UDP.
// Pure; depends on the standard library only.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

struct FrameOptions {
    int bodies = 3;         // 6d bodies, ids 0 .. bodies-1
    int markers = 2;        // single markers in the 3d record
    bool timestamp = true;  // send a ts line
    bool crlf = true;       // CR LF line ends; false gives bare line feeds
};

// Frame number `counter`, taken `seconds` after the start.
std::string buildTrackingFrame(std::uint64_t counter, double seconds, const FrameOptions& options);

}  // namespace tools
