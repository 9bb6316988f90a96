// StatusReporter: the relay's health as one line at most every N seconds:
// frames in and out per second (and dropped, once maxrate has dropped any),
// what did not go out per destination, the newest frame counter and each
// controller's link. Reads RelayHealth only; the time is given by the caller,
// so the figures can be checked without waiting. Platform-free.
#pragma once

#include "relay/setup/relay_health.h"
#include "relay/tracking/ipv4_address.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skerrit::setup {

class StatusReporter {
public:
    // `interval` 0 turns the line off. The destinations (named once, here)
    // and the controller names label the entries of `health`, in its order.
    // `start` is when counting began.
    StatusReporter(const RelayHealth& health, std::chrono::seconds interval,
                   const std::vector<tracking::Ipv4Endpoint>& destinations, std::vector<std::string> controllerNames,
                   HealthClock::time_point start);

    bool enabled() const { return interval_.count() > 0; }
    // When the next line is due; meaningless when not enabled.
    HealthClock::time_point nextDue() const { return last_ + interval_; }
    // The line when one is due at `now`, covering the time since the last;
    // nothing otherwise. However often it is asked, one line per interval.
    std::optional<std::string> poll(HealthClock::time_point now);

private:
    std::string describe(HealthClock::time_point now, double seconds);

    const RelayHealth& health_;
    std::chrono::seconds interval_;
    std::vector<std::string> destinationNames_;
    std::vector<std::string> controllerNames_;
    HealthClock::time_point last_;
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t dropped_ = 0;
    std::vector<std::uint64_t> lines_;
};

}  // namespace skerrit::setup
