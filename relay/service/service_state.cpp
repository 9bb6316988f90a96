// The service's reports and events: see service_state.h.
#include "relay/service/service_state.h"

namespace skerrit::service {

namespace {

// Start-up opens the serial ports and the socket: a slow USB adapter may
// take seconds. The shutdown waits one second after closing the ports.
constexpr std::chrono::milliseconds startWait{30000};
constexpr std::chrono::milliseconds stopWait{10000};

std::string withDetail(std::string text, const std::string& detail) {
    if (!detail.empty()) text += "\n" + detail;
    return text;
}

}  // namespace

ServiceReport serviceReportFor(ServiceStep step, int relayResult) {
    switch (step) {
    case ServiceStep::Starting:
        return {ServicePhase::StartPending, false, 0, startWait};
    case ServiceStep::WaitingForPort:  // a pending start could not be stopped
    case ServiceStep::RelayReady:
        return {ServicePhase::Running, true, 0, {}};
    case ServiceStep::StopRequested:
    case ServiceStep::RelayStopping:
        return {ServicePhase::StopPending, false, 0, stopWait};
    case ServiceStep::RelayEnded:
        // The relay's own code: 0 after "exit" or a stop; anything else is
        // a failure the manager's recovery settings may act on.
        return {ServicePhase::Stopped, false, relayResult < 0 ? 1u : static_cast<std::uint32_t>(relayResult), {}};
    case ServiceStep::ConfigUnusable:
        return {ServicePhase::Stopped, false, serviceConfigExitCode, {}};
    case ServiceStep::StartFailed:
        return {ServicePhase::Stopped, false, serviceSetupExitCode, {}};
    }
    return {};
}

ServiceEvent serviceEventFor(ServiceStep step, int relayResult, bool stopRequested, const std::string& detail) {
    switch (step) {
    case ServiceStep::WaitingForPort:
        return {EventKind::Warning, 6, withDetail("Skerrit runs but does not relay: its port is taken.", detail)};
    case ServiceStep::RelayReady:
        return {EventKind::Information, 1, withDetail("Skerrit started and relays.", detail)};
    case ServiceStep::RelayEnded:
        if (relayResult != 0)
            return {EventKind::Error, 4,
                    withDetail("Skerrit ended with code " + std::to_string(relayResult) + ".", detail)};
        return {EventKind::Information, 2,
                withDetail(stopRequested ? "Skerrit stopped on the service stop request."
                                         : "Skerrit stopped on the command \"exit\".",
                           detail)};
    case ServiceStep::ConfigUnusable:
        return {EventKind::Error, 3,
                withDetail("Skerrit did not start: config.ini was rejected (see skerrit.log).", detail)};
    case ServiceStep::StartFailed:
        return {EventKind::Error, 5, withDetail("Skerrit could not start.", detail)};
    case ServiceStep::Starting:
    case ServiceStep::StopRequested:
    case ServiceStep::RelayStopping:
        break;
    }
    return {};
}

}  // namespace skerrit::service
