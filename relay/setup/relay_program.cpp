// The relay program: see relay_program.h.
#include "relay/setup/relay_program.h"

#include "relay/controller/controller_reader.h"
#include "relay/controller/controller_record.h"
#include "relay/setup/config_loader.h"
#include "relay/setup/console_output.h"
#include "relay/setup/console_window.h"
#include "relay/setup/exit_code.h"
#include "relay/setup/message_queue.h"
#include "relay/setup/relay_commands.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/relay_health.h"
#include "relay/setup/relay_watch.h"
#include "relay/setup/service_notify.h"
#include "relay/setup/status_report.h"
#include "relay/tracking/ipv4_address.h"
#include "relay/tracking/relay_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace skerrit::setup {

using controller::ControllerReader;
using controller::ControllerRecords;
using tracking::Ipv4Endpoint;
using tracking::Socket;

namespace {

// How often a listening port that cannot be bound is tried again.
constexpr auto kBindRetry = std::chrono::seconds(5);

// What requestRelayStop() puts in relayToMain. A datagram's text ends at its
// first zero byte, so no sender can write this one.
const std::string kStopRequest("\0stop", 5);

// Everything the worker threads use. Never destroyed: the process ends with
// it, after both threads were stopped and joined.
struct RelayState {
    RelayConfig config;
    MessageQueue<std::string> relayToMain;
    MessageQueue<std::string> mainToCom;
    std::atomic<bool> comReady{false};
    ControllerRecords controllerRecords;
    std::unique_ptr<ControllerReader> reader;
    std::thread readerThread;
    std::unique_ptr<Socket> socket;
    std::thread relayThread;
    RelayHealth health;
};

// Held here so that the state stays reachable (and is not taken for a leak)
// for as long as the process runs, and so that a stop request finds it.
std::atomic<RelayState*> relayState{nullptr};

void stopControllerReader(RelayState& state) {
    state.mainToCom.push("quit");
    state.reader->wake();
}

std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Loads and checks the configuration, printing why it is unusable, if it is.
// A service manager is told the reason as the relay's status.
bool readConfiguration(RelayConfig& config, const std::string& configFile, std::ostream& out,
                       ServiceNotifier& notifier) {
    std::ostringstream texts;
    const std::string unreadable = loadRelayConfig(config, configFile);
    bool valid = false;
    if (unreadable.empty())
        valid = config.validate(texts);
    else  // the defaults of an unread file would only add a misleading reason
        printLine(texts, unreadable);
    if (!texts.str().empty()) printText(out, texts.str());
    if (valid) return true;
    printLine(out, "ConfigFile Error.");
    const std::string reason = lastLine(texts.str());
    notifier.status(reason.empty() ? "ConfigFile Error." : reason);
    return false;
}

bool startControllerReader(RelayState& state, std::ostream& out, std::ostream& err) {
    state.reader =
        std::make_unique<ControllerReader>(state.config, state.config.selection, state.controllerRecords, out, err);
    state.reader->reportTo(state.health);
    try {
        state.readerThread = std::thread([&state] { state.reader->run(state.mainToCom, state.comReady); });
    } catch (const std::system_error& error) {
        printLine(out, std::string("com thread create failed: ") + error.what());
        return false;
    }
    printLine(out, "com thread create successful.");
    return true;
}

// Until the listening port can be bound the relay does nothing it could be
// taken to be doing: it says why, as its status line and to the manager,
// and tries again. False when a stop request ends the wait.
bool waitForListeningPort(RelayState& state, std::uint16_t port, ServiceNotifier& notifier, std::ostream& out) {
    const std::chrono::seconds statusEvery(std::max(0, state.config.status));
    auto nextTry = HealthClock::now() + kBindRetry;
    auto nextStatus = HealthClock::now() + statusEvery;
    std::string said;
    while (!state.socket->isOpen()) {
        const std::string why =
            "not relaying: UDP port " + std::to_string(port) + " cannot be bound: " + state.socket->bindFailure();
        if (why != said) {
            said = why;
            printLine(out, why + "; trying again every " + std::to_string(kBindRetry.count()) + " s");
            notifier.waiting(why);
        }
        const auto wake = statusEvery.count() > 0 ? std::min(nextTry, nextStatus) : nextTry;
        std::string request;
        if (state.relayToMain.waitPopUntil(request, wake)) {
            if (request == kStopRequest) return false;
            continue;
        }
        const auto now = HealthClock::now();
        if (statusEvery.count() > 0 && now >= nextStatus) {
            printLine(out, "status: " + said);
            notifier.status(said);
            nextStatus = now + statusEvery;
        }
        if (now >= nextTry) {
            state.socket->retryBind();
            nextTry = now + kBindRetry;
        }
    }
    notifier.status("listening on UDP port " + std::to_string(port));
    return true;
}

bool startRelay(RelayState& state, std::ostream& out) {
    try {
        state.relayThread = std::thread(
            [&state, &out] { state.socket->run(state.relayToMain, state.config, state.controllerRecords, out); });
    } catch (const std::system_error& error) {
        printLine(out, std::string("socket thread create failed: ") + error.what());
        stopControllerReader(state);
        state.readerThread.join();
        state.reader->closeLinks();
        return false;
    }
    printLine(out, "Create Socket successful");
    return true;
}

// Between commands the main thread prints the status line and feeds a
// service manager's watchdog; nothing else wakes it.
void runCommandLoop(RelayState& state, ServiceNotifier& notifier, const std::vector<Ipv4Endpoint>& destinations,
                    std::ostream& out) {
    const auto started = HealthClock::now();
    StatusReporter status(state.health, std::chrono::seconds(std::max(0, state.config.status)), destinations,
                          state.config.comPorts, started);
    RelayWatch watch(state.health, status, notifier, started);
    watch.reportDrops(state.config.maxRate);
    notifier.ready();

    RelayCommands commands;
    std::string command;
    for (;;) {
        const auto now = HealthClock::now();
        watch.tick(now, out);
        if (!state.relayToMain.waitPopUntil(command, watch.nextWake(now))) continue;
        if (command == kStopRequest) break;
        const CommandAction action = commands.take(command);
        if (action == CommandAction::Ignore) continue;
        printLine(out, "receive:" + command);
        if (action == CommandAction::Exit) break;
        if (action == CommandAction::StopControllers) stopControllerReader(state);
    }
    // "commexit" may already have stopped the reader.
    if (commands.take("commexit") == CommandAction::StopControllers) stopControllerReader(state);
}

void shutDown(RelayState& state, std::ostream& out) {
    // Stop the reader before closing its links, so that no link is used after
    // it was closed. It never waits on anything but its ports and this request.
    state.readerThread.join();
    state.reader->closeLinks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The relay thread ends before the socket's farewell; nothing is left
    // running when the process ends.
    state.socket->stop();
    if (state.relayThread.joinable()) state.relayThread.join();
    printLine(out, "~Socket() exc");
}

}  // namespace

void requestRelayStop() {
    if (RelayState* state = relayState.load(std::memory_order_acquire)) state->relayToMain.push(kStopRequest);
}

int runRelayProgram(const std::string& configFile, std::ostream& out, std::ostream& err) {
    RelayState& state = *new RelayState;
    relayState.store(&state, std::memory_order_release);
    const std::unique_ptr<ServiceNotifier> notifier = makeServiceNotifier();
    if (!readConfiguration(state.config, configFile, out, *notifier)) return configErrorExitCode(notifier->managed());
    printLine(out, "Read ConfigFile successful.");

    minimiseConsoleWindow();
    printLine(out, "Window Minimize successful.");
    if (setConsoleIcon("app.ico")) printLine(out, "Set Icon successful.");

    state.health.prepare(0, state.config.comPorts.size());
    if (!startControllerReader(state, out, err)) return 0;
    // The relay reads the links and records; they must be complete first.
    // Looked at every 100 ms rather than with atomic wait/notify: GCC 12's
    // libstdc++ loses that wake-up where it has no futex (MinGW-w64), and
    // start-up then hangs for good.
    while (!state.comReady.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    printLine(out, "Create Com successful");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto port = static_cast<std::uint16_t>(state.config.listenPort & 0xFFFF);
    state.socket = std::make_unique<Socket>(port, out);
    const bool bound = state.socket->bindFailure().empty() || waitForListeningPort(state, port, *notifier, out);
    if (bound) {
        printLine(out, "socket init successful.");
        // Settled before the names: the status line must label what is sent to.
        state.socket->prepare(state.config, out);
        const std::vector<Ipv4Endpoint>& list =
            state.socket->isOpen() ? state.socket->destinations() : state.config.endpoints.destinations;
        state.health.prepareDestinations(list.size());
        state.socket->reportTo(state.health);
        if (!startRelay(state, out)) return 0;
        printLine(out, "Working.............");
        runCommandLoop(state, *notifier, list, out);
    } else {
        stopControllerReader(state);
    }
    notifier->stopping();
    shutDown(state, out);
    return 0;
}

}  // namespace skerrit::setup
