// Writes the records of a simulated tracking frame.
#include "tools/tracker/tracking_frame.h"

#include <cmath>
#include <cstdio>

#include "tools/tracker/body_motion.h"

namespace tools {
namespace {

// Fixed-point text with the given decimals; never "-0.000".
void appendNumber(std::string& out, double value, int decimals) {
    char text[48];
    // unit is the smallest step the chosen decimals can show (0.001 for 3 decimals), so any value
    // whose magnitude is below half of it, such as -0.0004, is set to zero and prints as "0.000"
    // rather than "-0.000".
    const double unit = std::pow(10.0, -decimals);
    if (std::fabs(value) < unit / 2) value = 0.0;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out += text;
}

void appendGroup(std::string& out, const double* values, int count, int decimals) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        appendNumber(out, values[i], decimals);
    }
    out += ']';
}

}  // namespace

std::string buildTrackingFrame(std::uint64_t counter, double seconds, const FrameOptions& options) {
    const char* eol = options.crlf ? "\r\n" : "\n";
    std::string out;
    // Size guess only: a fixed part for the header lines plus room per body and per marker, so
    // appending rarely reallocates.
    out.reserve(200 + 160 * static_cast<std::size_t>(options.bodies + options.markers));

    // Line order is fr, then ts when enabled, then 6dcal, 6d and 3d, each ended by the same line
    // end.
    out += "fr " + std::to_string(counter) + eol;
    if (options.timestamp) {
        out += "ts ";
        appendNumber(out, seconds, 6);
        out += eol;
    }
    out += "6dcal " + std::to_string(options.bodies) + eol;

    out += "6d " + std::to_string(options.bodies);
    for (int b = 0; b < options.bodies; ++b) {
        const BodyPose pose = bodyPoseAt(b, seconds);
        // Each body gives three parts: a head with its id and 1.000, one group of position
        // followed by Euler angles at 3 decimals, and one group of the nine rotation entries at 6
        // decimals.
        const double posAndEuler[6] = {pose.position[0], pose.position[1], pose.position[2],
                                       pose.euler[0],    pose.euler[1],    pose.euler[2]};
        out += " [" + std::to_string(b) + " 1.000]";
        appendGroup(out, posAndEuler, 6, 3);
        appendGroup(out, pose.rotation.data(), 9, 6);
    }
    out += eol;

    out += "3d " + std::to_string(options.markers);
    for (int m = 0; m < options.markers; ++m) {
        // Loose markers drift slowly along a line in front of the bodies.
        const double p[3] = {-500.0 + 250.0 * m, 800.0 + 20.0 * std::sin(seconds + m), 900.0};
        // Marker ids start at 1 while body ids start at 0; marker 1 at 0 seconds sits at x -250, y
        // 800 + 20·sin(1), z 900.
        out += " [" + std::to_string(m + 1) + " 1.000]";
        appendGroup(out, p, 3, 3);
    }
    out += eol;
    return out;
}

}  // namespace tools
