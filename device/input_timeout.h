// InputTimeout: when a device's input has been missing for InputTimeoutMs.
// The reader's wait itself ends when the time-out is due (waitMs), so no extra
// thread or timer is needed. Only the clock; must never depend on the source,
// the joystick or a toolkit.
//
// Threading: every call but isTimedOut belongs to the reader thread;
// isTimedOut is read anywhere (a relaxed atomic, a lone value).
#pragma once

#include <atomic>
#include <chrono>

namespace tessaly::device {

class InputTimeout {
public:
    // limitMs <= 0: the time-out is off.
    explicit InputTimeout(int limitMs) : limitMs_(limitMs) {}

    int limitMs() const { return limitMs_; }
    // The reader starts waiting for its first input now.
    void restart();
    // How long the next wait for input may last before the time-out is due
    // (-1: no limit, when off or already timed out).
    int waitMs() const;
    // A wait ended without decoded input: true when the time-out is due and
    // not entered yet.
    bool isDue() const;
    // The time-out begins (after the safe state was set, so that whoever sees
    // isTimedOut also finds the joystick centred).
    void enter() { timedOut_.store(true, std::memory_order_relaxed); }
    // Input decoded: the time-out starts again; true when it ends one.
    bool leave();
    bool isTimedOut() const { return timedOut_.load(std::memory_order_relaxed); }

private:
    std::chrono::steady_clock::time_point dueTime() const;

    const int limitMs_;
    // The reader's start, then the last input that decoded (steady clock ticks).
    std::atomic<std::chrono::steady_clock::rep> waitingSinceTicks_{0};
    std::atomic<bool> timedOut_{false};
};

}  // namespace tessaly::device
