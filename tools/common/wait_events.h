// Waiting for descriptors with an absolute deadline, the one blocking call of
// every tool loop. Absolute deadlines keep periodic senders free of drift.
// Depends on nothing but the C library.
#pragma once

#include <chrono>
#include <optional>
#include <poll.h>
#include <span>

namespace tools {

using Clock = std::chrono::steady_clock;

// Waits until one of fds is ready or the deadline passes (no deadline: wait
// for ever). Returns the number of ready descriptors, 0 at the deadline, -1 on
// a failure other than an interrupting signal (which only makes it wait on).
int waitEvents(std::span<pollfd> fds, std::optional<Clock::time_point> deadline);

// Ticks at a fixed period on absolute deadlines start + k * period. A tick that
// is more than one period late is skipped rather than sent in a burst.
class Pacer {
public:
    explicit Pacer(Clock::duration period, Clock::time_point start = Clock::now());
    Clock::time_point deadline() const { return start_ + period_ * slot_; }
    // The index of the current slot (0 for the first tick).
    long long slot() const { return slot_; }
    // Moves to the next slot; skips slots that are already over by now.
    // Returns how many were skipped.
    long long advance(Clock::time_point now = Clock::now());

private:
    Clock::time_point start_;
    Clock::duration period_;
    long long slot_ = 0;
};

}  // namespace tools
