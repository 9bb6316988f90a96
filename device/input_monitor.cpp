// HIDSimulator's side of the live monitor: the snapshot copied out for the
// window and the switch that turns the copy of the last bytes on and off.
// Must never depend on a toolkit or the shell.
#include "device/hid_simulator.h"

static_assert(sizeof(InputSnapshot{}.recent) >= 64, "the snapshot holds the whole ring");

InputSnapshot HIDSimulator::inputSnapshot() const {
    InputSnapshot snapshot;
    {
        std::lock_guard lock(stateMutex_);
        snapshot.keys = sentKeys_;
        snapshot.x = sentX_;
        snapshot.y = sentY_;
        snapshot.rawX = state_.axisX;
        snapshot.rawY = state_.axisY;
    }
    snapshot.reports = reports_.load(std::memory_order_relaxed);
    snapshot.badCheckFrames = badCheckFrames_.load(std::memory_order_relaxed);
    snapshot.ignoredLines = ignoredLines_.load(std::memory_order_relaxed);
    snapshot.bytesRead = bytesRead_.load(std::memory_order_relaxed);
    snapshot.hasInput = hasInput_.load(std::memory_order_relaxed);
    if (snapshot.hasInput) {
        snapshot.lastInput = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(lastInputTicks_.load(std::memory_order_relaxed)));
    }
    snapshot.timedOut = timedOut_.load(std::memory_order_relaxed);
    std::lock_guard lock(recentMutex_);
    const std::size_t size = recent_.size();
    const std::size_t first = (recentEnd_ + size - recentLength_) % size;
    for (std::size_t i = 0; i < recentLength_; ++i) snapshot.recent[i] = recent_[(first + i) % size];
    snapshot.recentLength = recentLength_;
    return snapshot;
}

void HIDSimulator::setMonitored(bool monitored) {
    monitored_.store(monitored, std::memory_order_relaxed);
    if (monitored) return;
    // A monitor opened later starts from its own bytes.
    std::lock_guard lock(recentMutex_);
    recentLength_ = 0;
}
