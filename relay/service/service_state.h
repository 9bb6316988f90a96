// What Skerrit tells a Windows-style service control manager at each step of
// its life as a service, and what it writes to the system's event log then.
// Values only, no platform: service_run_win32.cpp turns them into the
// manager's structures, so the decisions are tested on every platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace skerrit::service {

enum class ServiceStep {
    Starting,        // the manager started the process; the relay is starting up
    WaitingForPort,  // the relay is up but its port is taken: running, stoppable, not relaying
    RelayReady,      // the relay relays: the service runs
    StopRequested,   // the manager asked for a stop (or the machine shuts down)
    RelayStopping,   // the relay is closing its ports and socket
    RelayEnded,      // the relay returned; `relayResult` is its exit code
    ConfigUnusable,  // config.ini was rejected before the relay started
    StartFailed,     // the service could not set itself up (its folder, its log)
};

enum class ServicePhase { StartPending, Running, StopPending, Stopped };

struct ServiceReport {
    ServicePhase phase = ServicePhase::StartPending;
    bool acceptsStop = false;            // stop and shutdown requests are taken
    std::uint32_t specificExitCode = 0;  // 0: a clean stop, which no failure action follows
    std::chrono::milliseconds waitHint{0};
};

// The exit code a rejected config.ini ends the service with: the relay's
// own under a service manager (EX_CONFIG, exit_code.h).
inline constexpr std::uint32_t serviceConfigExitCode = 78;
// The exit code when the service cannot set itself up.
inline constexpr std::uint32_t serviceSetupExitCode = 1;

ServiceReport serviceReportFor(ServiceStep step, int relayResult = 0);

enum class EventKind { Information, Warning, Error };

struct ServiceEvent {
    EventKind kind = EventKind::Information;
    std::uint32_t id = 0;  // one per kind of event, so that a lab can filter on it
    std::string text;
};

// The event log entry for a step, or one with id 0 for steps that write none.
// `stopRequested`: the manager asked for the stop (rather than the "exit"
// command); `detail`: what the log says about the step (the rejected
// settings, say), added after the sentence.
ServiceEvent serviceEventFor(ServiceStep step, int relayResult, bool stopRequested, const std::string& detail);

}  // namespace skerrit::service
