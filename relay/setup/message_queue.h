// MessageQueue: the mutex-guarded first-in-first-out queue of strings through
// which the relay's threads talk. Header-only; depends on the standard library only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace skerrit::setup {

template <typename T>
class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    virtual ~MessageQueue() = default;

    // Appends a copy at the back and wakes one waiter. Any thread.
    void push(const T& value) {
        std::lock_guard lock(mutex_);
        items_.push_back(value);
        ready_.notify_one();
    }

    // Moves the front item into `value` and returns true; returns false and
    // leaves `value` as it was when the queue is empty. Never waits.
    bool tryPop(T& value) {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return false;
        value = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    // Like tryPop, but waits until an item is there. Lets a consumer that has
    // nothing else to do sleep instead of polling.
    void waitPop(T& value) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        value = std::move(items_.front());
        items_.pop_front();
    }

    // Like waitPop, but gives up at `deadline` and returns false then,
    // leaving `value` as it was. Lets a consumer also do periodic work.
    template <typename Clock, typename Duration>
    bool waitPopUntil(T& value, std::chrono::time_point<Clock, Duration> deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [this] { return !items_.empty(); })) return false;
        value = std::move(items_.front());
        items_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

}  // namespace skerrit::setup
