// What the live monitor shows of one running device: a snapshot the reader
// thread keeps up to date and any thread copies out under a short lock
// (HIDSimulator::inputSnapshot), and InputMonitor, the device's side of it.
// Plain data and counters; must never depend on a toolkit, the reader or the
// joystick.
//
// The counters are plain increments the reader makes anyway; the copy of the
// last bytes received is made only while the device is monitored
// (HIDSimulator::setMonitored), so a closed monitor costs nothing.
// Reports per second are the window's to compute from two snapshots.
//
// Threading: the note* calls come from the reader thread (noteSent also from
// the stopping thread once the reader has ended); setMonitored and fill from
// any thread. Counters and times are relaxed atomics, each a lone value; what
// was last sent and the ring of recent bytes are under the monitor's own lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace tessaly::device {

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

class InputMonitor {
public:
    // Bytes arrived from the source: the last input, the count and, while
    // monitored, the copy.
    void noteBytes(std::span<const std::byte> bytes);
    // What decoding a buffer found that the user may want to see.
    void noteDecode(bool badCheck, std::size_t ignoredLines);
    // What the joystick was last given (or the safe state: all zero).
    void noteSent(std::int32_t x, std::int32_t y, const std::array<bool, 6>& keys);
    // One position report made.
    void countReport() { reports_.fetch_add(1, std::memory_order_relaxed); }

    // While set, noteBytes keeps a copy of the last bytes; clearing it drops
    // the copy, so that a monitor opened later starts from its own bytes.
    void setMonitored(bool monitored);
    // Fills everything of the snapshot but the raw axes and the time-out.
    void fill(InputSnapshot& snapshot) const;

private:
    // What was last sent and the ring, under the lock.
    void copyGuarded(InputSnapshot& snapshot) const;

    std::atomic<std::uint64_t> reports_{0};
    std::atomic<std::uint64_t> badCheckFrames_{0};
    std::atomic<std::uint64_t> ignoredLines_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<bool> hasInput_{false};
    std::atomic<std::chrono::steady_clock::rep> lastInputTicks_{0};
    std::atomic<bool> monitored_{false};
    mutable std::mutex mutex_;
    std::array<bool, 6> sentKeys_{};         // guarded by mutex_
    std::int32_t sentX_ = 0;                 // guarded by mutex_
    std::int32_t sentY_ = 0;                 // guarded by mutex_
    std::array<std::uint8_t, 64> recent_{};  // guarded by mutex_: a ring
    std::size_t recentEnd_ = 0;              // guarded by mutex_: next write
    std::size_t recentLength_ = 0;           // guarded by mutex_
};

}  // namespace tessaly::device
