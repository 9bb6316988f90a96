// Circular paths of the simulated bodies.
#include "tools/tracker/body_motion.h"

#include <cmath>

namespace tools {

BodyPose bodyPoseAt(int index, double seconds) {
    const double pi = std::acos(-1.0);
    const double radius = 400.0 + 150.0 * index;
    const double height = 1200.0 + 100.0 * (index % 4);
    // Different speeds and phases so the bodies do not move in lock step.
    const double speed = 2.0 * pi / (6.0 + 2.0 * index);  // radians per second
    const double angle = speed * seconds + index * pi / 3.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);

    BodyPose p;
    p.position = {radius * c, radius * s, height + 50.0 * std::sin(2.0 * angle)};
    double yaw = std::fmod(angle * 180.0 / pi + 90.0, 360.0);
    if (yaw > 180.0) yaw -= 360.0;
    p.euler = {0.0, 0.0, yaw};
    const double cy = std::cos(yaw * pi / 180.0);
    const double sy = std::sin(yaw * pi / 180.0);
    // Rotation about the vertical axis, written column by column.
    p.rotation = {cy, sy, 0.0, -sy, cy, 0.0, 0.0, 0.0, 1.0};
    return p;
}

}  // namespace tools
