// Where the simulated tracker's bodies are at a given time: each one circles
// the room centre at its own radius, height and speed, turning to face along
// its path. Pure; depends on the standard library only.
#pragma once

#include <array>

namespace tools {

struct BodyPose {
    std::array<double, 3> position{};  // millimetres
    std::array<double, 3> euler{};     // degrees, as the tracker reports them beside the position
    std::array<double, 9> rotation{};  // 3 by 3 matrix, column by column
};

// Pose of body `index` (from 0) at `seconds` after the start.
BodyPose bodyPoseAt(int index, double seconds);

}  // namespace tools
