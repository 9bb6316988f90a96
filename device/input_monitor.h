// What the live monitor shows of one running device: a snapshot the reader
// thread keeps up to date and any thread copies out under a short lock
// (HIDSimulator::inputSnapshot). Plain data; must never depend on a toolkit.
//
// The counters are plain increments the reader makes anyway; the copy of the
// last bytes received is made only while the device is monitored
// (HIDSimulator::setMonitored), so a closed monitor costs nothing.
// Reports per second are the window's to compute from two snapshots.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

struct InputSnapshot {
    std::array<bool, 6> keys{};        // as sent to the joystick
    std::int32_t x = 0, y = 0;         // -128..128 after trim, dead zone and inversion
    std::int32_t rawX = 0, rawY = 0;   // as decoded, before trim/dead zone/inversion
    std::uint64_t reports = 0;         // position reports sent since start
    std::uint64_t badCheckFrames = 0;  // binary frames with a bad check byte
    std::uint64_t ignoredLines = 0;    // text lines that were not understood
    std::uint64_t bytesRead = 0;       // bytes received from the source since start
    bool hasInput = false;             // any input seen since start
    std::chrono::steady_clock::time_point lastInput{};
    std::array<std::uint8_t, 64> recent{};  // last bytes received, oldest first (while monitored)
    std::size_t recentLength = 0;           // how many of recent are valid
    bool timedOut = false;                  // in the safe state after InputTimeoutMs
};
