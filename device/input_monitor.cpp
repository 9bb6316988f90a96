// InputMonitor: the counters, the ring of recent bytes and what was last sent,
// copied out for the live monitor.
// Must never depend on a toolkit, the reader or the joystick.
#include "device/input_monitor.h"

#include <algorithm>

namespace tessaly::device {

// copyGuarded copies up to recent_.size() bytes into snapshot.recent, so the snapshot's array must
// be at least as large as the ring.
static_assert(sizeof(InputSnapshot{}.recent) >= 64, "the snapshot holds the whole ring");

// The time, the flag and the count are stored before the monitored check, so they are kept for an
// unwatched device too. Only the copy into the ring is skipped.
void InputMonitor::noteBytes(std::span<const std::byte> bytes) {
    lastInputTicks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    hasInput_.store(true, std::memory_order_relaxed);
    bytesRead_.fetch_add(bytes.size(), std::memory_order_relaxed);
    if (!monitored_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    // Wraps at the end. With recentEnd_ 60 and 10 bytes, it writes 60..63 and then 0..5, leaving
    // recentEnd_ at 6. A buffer longer than 64 bytes overwrites its own earlier bytes, so only its
    // last 64 remain.
    for (const std::byte b : bytes) {
        recent_[recentEnd_] = static_cast<std::uint8_t>(b);
        recentEnd_ = (recentEnd_ + 1) % recent_.size();
    }
    // Saturates at the ring size: once full, it stays 64.
    recentLength_ = std::min(recent_.size(), recentLength_ + bytes.size());
}

void InputMonitor::noteDecode(bool badCheck, std::size_t ignoredLines) {
    if (badCheck) badCheckFrames_.fetch_add(1, std::memory_order_relaxed);
    if (ignoredLines != 0) ignoredLines_.fetch_add(ignoredLines, std::memory_order_relaxed);
}

void InputMonitor::noteSent(std::int32_t x, std::int32_t y, const std::array<bool, 6>& keys) {
    std::lock_guard lock(mutex_);
    sentX_ = x;
    sentY_ = y;
    sentKeys_ = keys;
}

void InputMonitor::setMonitored(bool monitored) {
    monitored_.store(monitored, std::memory_order_relaxed);
    // Only the length is cleared; recentEnd_ and the old bytes stay but can no longer be read.
    if (monitored) return;
    std::lock_guard lock(mutex_);
    recentLength_ = 0;
}

void InputMonitor::fill(InputSnapshot& snapshot) const {
    snapshot.reports = reports_.load(std::memory_order_relaxed);
    snapshot.badCheckFrames = badCheckFrames_.load(std::memory_order_relaxed);
    snapshot.ignoredLines = ignoredLines_.load(std::memory_order_relaxed);
    snapshot.bytesRead = bytesRead_.load(std::memory_order_relaxed);
    snapshot.hasInput = hasInput_.load(std::memory_order_relaxed);
    // Without input, lastInput keeps its default value.
    if (snapshot.hasInput) {
        snapshot.lastInput = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(lastInputTicks_.load(std::memory_order_relaxed)));
    }
    copyGuarded(snapshot);
}

void InputMonitor::copyGuarded(InputSnapshot& snapshot) const {
    std::lock_guard lock(mutex_);
    snapshot.keys = sentKeys_;
    snapshot.x = sentX_;
    snapshot.y = sentY_;
    const std::size_t size = recent_.size();
    // The oldest valid byte. With recentEnd_ 10 and length 4, first is 6; with a full ring, first
    // equals recentEnd_.
    const std::size_t first = (recentEnd_ + size - recentLength_) % size;
    for (std::size_t i = 0; i < recentLength_; ++i) snapshot.recent[i] = recent_[(first + i) % size];
    snapshot.recentLength = recentLength_;
}

}  // namespace tessaly::device
