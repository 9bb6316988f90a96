// ppoll-based waiting with nanosecond timeouts toward an absolute deadline.
#include "tools/common/wait_events.h"

#include <cerrno>
#include <ctime>

namespace tools {

// The time left is recomputed on each pass, so a retry after EINTR waits only for the remainder. A
// passed deadline gives a zero timeout, that is one look that does not block. For example, 1.5 s
// left becomes tv_sec 1 and tv_nsec 500000000.
int waitEvents(std::span<pollfd> fds, std::optional<Clock::time_point> deadline) {
    for (;;) {
        timespec ts{};
        timespec* timeout = nullptr;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                ts = {};
            } else {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
                ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            }
            timeout = &ts;
        }
        const int n = ::ppoll(fds.data(), fds.size(), timeout, nullptr);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

Pacer::Pacer(Clock::duration period, Clock::time_point start) : start_(start), period_(period) {}

// Example with a period of 10 ms and start at 0: advancing at 35 ms reaches slot 1 (due at 10).
// Being 25 ms late is at least one period, so the pacer jumps to slot 3 (due at 30) and returns 2.
// Advancing at 12 ms instead stays at slot 1 and returns 0.
long long Pacer::advance(Clock::time_point now) {
    ++slot_;
    long long skipped = 0;
    // Already a whole period behind: jump to the slot that is due now.
    if (now - deadline() >= period_) {
        const long long due = (now - start_) / period_;
        skipped = due - slot_;
        slot_ = due;
    }
    return skipped;
}

}  // namespace tools
