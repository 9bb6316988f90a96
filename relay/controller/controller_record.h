// ControllerRecord: the latest keys and raw joystick values of one controller.
// Written by the controller reader thread only, read by the relay thread without
// a lock; every field is an atomic of its own (relaxed order is enough, no
// consistency between fields is promised). Platform-free.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>

namespace skerrit::controller {

struct ControllerRecord {
    std::array<std::atomic<bool>, 6> keys{};  // keys[0] is Key1 ... keys[5] is Key6
    std::atomic<std::int32_t> joystickX{0};   // as sent: unscaled, unclamped
    std::atomic<std::int32_t> joystickY{0};
};

// One record per configured controller, in configuration order. A deque, so
// that appending never moves the records already handed out.
using ControllerRecords = std::deque<ControllerRecord>;

}  // namespace skerrit::controller
