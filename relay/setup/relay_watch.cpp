// The main thread's periodic look at the relay: see relay_watch.h.
#include "relay/setup/relay_watch.h"

#include "relay/setup/console_output.h"

#include <algorithm>

namespace skerrit::setup {

RelayWatch::RelayWatch(const RelayHealth& health, StatusReporter& status, ServiceNotifier& notifier,
                       HealthClock::time_point start)
    : health_(health), status_(status), notifier_(notifier), lastAlive_(start) {
    // Fed at half the interval, as the manager's documentation advises.
    if (const auto interval = notifier.watchdogInterval())
        keepAlive_ = std::chrono::duration_cast<HealthClock::duration>(*interval) / 2;
}

HealthClock::time_point RelayWatch::nextWake(HealthClock::time_point now) const {
    // Nothing to do: look again in an hour, which costs nothing.
    HealthClock::time_point next = now + std::chrono::hours(1);
    if (status_.enabled()) next = std::min(next, status_.nextDue());
    if (keepAlive_) next = std::min(next, lastAlive_ + *keepAlive_);
    // Drops are looked for once a second while a limit is set.
    if (maxRate_ > 0) next = std::min(next, now + std::chrono::seconds(1));
    return next;
}

void RelayWatch::tick(HealthClock::time_point now, std::ostream& out) {
    if (const auto line = status_.poll(now)) {
        printLine(out, *line);
        notifier_.status(*line);
    }
    if (keepAlive_ && now >= lastAlive_ + *keepAlive_ && relayResponds(health_, now, *keepAlive_)) {
        notifier_.alive();
        lastAlive_ = now;
    }
    const std::uint64_t dropped = health_.framesDropped.load(std::memory_order_relaxed);
    if (maxRate_ > 0 && dropped > dropsSaid_ && (!lastDropLine_ || now >= *lastDropLine_ + std::chrono::seconds(1))) {
        printLine(out, "maxrate: " + std::to_string(dropped - dropsSaid_) + " frames dropped (more than " +
                           std::to_string(maxRate_) + " a second)");
        dropsSaid_ = dropped;
        lastDropLine_ = now;
    }
}

bool relayResponds(const RelayHealth& health, HealthClock::time_point now, HealthClock::duration limit) {
    const std::int64_t busySince = health.busySinceNs.load(std::memory_order_relaxed);
    if (busySince == 0) return true;
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return nowNs - busySince <= std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
}

}  // namespace skerrit::setup
