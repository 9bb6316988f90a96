// InputTimeout: the due time of a missing input, from the steady clock.
// Must never depend on the source, the joystick or a toolkit.
#include "device/input_timeout.h"

#include <algorithm>

namespace tessaly::device {

namespace {

std::chrono::steady_clock::rep nowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

void InputTimeout::restart() { waitingSinceTicks_.store(nowTicks(), std::memory_order_relaxed); }

std::chrono::steady_clock::time_point InputTimeout::dueTime() const {
    using namespace std::chrono;
    const steady_clock::duration since(waitingSinceTicks_.load(std::memory_order_relaxed));
    return steady_clock::time_point(since) + milliseconds(limitMs_);
}

int InputTimeout::waitMs() const {
    if (limitMs_ <= 0 || isTimedOut()) return -1;
    using namespace std::chrono;
    const long long left = ceil<milliseconds>(dueTime() - steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, limitMs_));
}

bool InputTimeout::isDue() const {
    if (limitMs_ <= 0 || isTimedOut()) return false;
    return std::chrono::steady_clock::now() >= dueTime();  // else woken early: wait on
}

bool InputTimeout::leave() {
    restart();
    if (!isTimedOut()) return false;
    timedOut_.store(false, std::memory_order_relaxed);
    return true;
}

}  // namespace tessaly::device
