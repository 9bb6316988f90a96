// Time and heap allocations of the relay's frame rewriting, in this process,
// for the frames the bench table lists. Prints nothing itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct RewriteFigure {
    std::size_t bytes = 0;  // size of the received frame
    double nanosPerFrame = 0;
    double allocationsPerFrame = 0;  // once running: the first frame is not counted
};

// A frame of fr, ts, 6dcal, 6d with `bodies` bodies and 3d with `markers` markers.
std::string trackingFrame(int bodies, int markers);

// The datagram that once cost a full parse per "[": "6d 1 " and then only "[".
std::string hostileFrame(std::size_t bytes);

// A frame shape chosen to be expensive per byte, beside its name.
struct Shape {
    std::string name;
    std::string frame;
};

// The hostile shapes, each close to the largest datagram: runs of "[", of
// line feeds, of empty "6d" and of "6dcal" records, and of the smallest bodies.
std::vector<Shape> hostileShapes();

// Rewrites `reference` and `frame` over and over for about `seconds`, with
// two controllers and source switching on, as the relay thread would; the
// two by turns, round for round, so that a change of the machine's load
// falls on both alike.
struct FramePair {
    RewriteFigure reference;
    RewriteFigure frame;
};
FramePair measureBeside(const std::string& reference, const std::string& frame, double seconds);

}  // namespace bench
