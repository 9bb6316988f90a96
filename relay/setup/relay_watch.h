// RelayWatch: the main thread's periodic look at the relay between commands:
// the status line when it is due, and the service manager's watchdog
// keep-alive while the relay thread is not stuck inside one frame. The time
// is given by the caller. Platform-free; the manager is reached only
// through service_notify.h.
#pragma once

#include "relay/setup/relay_health.h"
#include "relay/setup/service_notify.h"
#include "relay/setup/status_report.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace skerrit::setup {

class RelayWatch {
public:
    RelayWatch(const RelayHealth& health, StatusReporter& status, ServiceNotifier& notifier,
               HealthClock::time_point start);

    // When tick() has something to do next.
    HealthClock::time_point nextWake(HealthClock::time_point now) const;
    // Prints the status line to `out` when due (and hands it to the manager),
    // and keeps the watchdog fed when it is due and the relay responds.
    void tick(HealthClock::time_point now, std::ostream& out);

    // Says, at most once a second, how many frames [UDP LISTENING] maxrate
    // (`maxRate` a second) dropped since the last such line. 0: no limit.
    void reportDrops(std::int32_t maxRate) { maxRate_ = maxRate; }

private:
    const RelayHealth& health_;
    StatusReporter& status_;
    ServiceNotifier& notifier_;
    std::optional<HealthClock::duration> keepAlive_;  // half the manager's watchdog interval
    HealthClock::time_point lastAlive_;
    std::int32_t maxRate_ = 0;
    std::uint64_t dropsSaid_ = 0;
    std::optional<HealthClock::time_point> lastDropLine_;
};

// False when the relay thread has been on one datagram for longer than
// `limit` at `now`: then it is wedged, and the watchdog must go hungry.
bool relayResponds(const RelayHealth& health, HealthClock::time_point now, HealthClock::duration limit);

}  // namespace skerrit::setup
