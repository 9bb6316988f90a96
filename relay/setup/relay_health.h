// RelayHealth: the counters the relay's threads keep so that the main thread
// can tell how the relay is doing (the status line, the service watchdog).
// Every field is an atomic of its own, written by one thread and read by the
// main thread without a lock; relaxed order is enough, the figures are
// approximate by nature. Header-only; platform-free.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace skerrit::setup {

using HealthClock = std::chrono::steady_clock;

inline std::int64_t healthNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(HealthClock::now().time_since_epoch()).count();
}

// One destination's frames that did not go out.
struct DestinationHealth {
    std::atomic<std::uint64_t> tooLarge{0};    // rewritten frame larger than a UDP datagram
    std::atomic<std::uint64_t> sendErrors{0};  // the system refused the send
};

enum class PortState : int { NotOpen, Open, Lost, Stopped };

// One controller's link, written by the controller reader thread.
struct ControllerHealth {
    std::atomic<int> state{static_cast<int>(PortState::NotOpen)};
    std::atomic<std::uint64_t> lines{0};
    std::atomic<std::int64_t> lastLineNs{0};  // healthNow() of the newest line; 0 before the first
};

struct RelayHealth {
    // Written by the relay thread.
    std::atomic<std::uint64_t> framesReceived{0};  // every frame that arrived, dropped ones too
    std::atomic<std::uint64_t> framesDropped{0};   // beyond [UDP LISTENING] maxrate
    std::atomic<std::uint64_t> datagramsSent{0};
    std::atomic<std::int64_t> newestFrame{-1};  // counter of the newest "fr" line; -1 before the first
    // healthNow() when the relay thread began on the datagram it is handling;
    // 0 while it waits for one. A relay wedged inside a frame shows here.
    std::atomic<std::int64_t> busySinceNs{0};
    // Sized before the threads start, in the order of the destination list
    // and of the configured controllers; never resized afterwards.
    std::deque<DestinationHealth> destinations;
    std::deque<ControllerHealth> controllers;

    void prepare(std::size_t destinationCount, std::size_t controllerCount) {
        destinations.resize(destinationCount);
        controllers.resize(controllerCount);
    }
    // The destination list is settled only once the socket is bound; sized
    // then, before the relay thread starts.
    void prepareDestinations(std::size_t destinationCount) { destinations.resize(destinationCount); }
};

// The counter of a frame that begins with an "fr" line, or -1.
inline std::int64_t frameCounterOf(std::string_view text) {
    if (text.size() < 4 || text.substr(0, 3) != "fr ") return -1;
    std::int64_t value = 0;
    std::size_t at = 3;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at < 21; ++at)
        value = value * 10 + (text[at] - '0');
    return at == 3 ? -1 : value;
}

}  // namespace skerrit::setup
