// The relay program: see relay_program.h.
#include "relay/setup/relay_program.h"

#include "relay/controller/controller_reader.h"
#include "relay/controller/controller_record.h"
#include "relay/setup/config_loader.h"
#include "relay/setup/console_output.h"
#include "relay/setup/console_window.h"
#include "relay/setup/message_queue.h"
#include "relay/setup/relay_commands.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/relay_health.h"
#include "relay/setup/relay_watch.h"
#include "relay/setup/service_notify.h"
#include "relay/setup/status_report.h"
#include "relay/tracking/relay_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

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
// for as long as the process runs.
RelayState* relayState = nullptr;
// The running relay's command queue, for requestRelayExit(); set once, at start.
std::atomic<MessageQueue<std::string>*> runningCommands{nullptr};

std::vector<std::string> destinationNames(const RelayConfig& config) {
    std::vector<std::string> names;
    for (const Ipv4Endpoint& d : buildDestinationList(config)) {
        const std::uint32_t a = d.address;  // network byte order
        const auto* b = reinterpret_cast<const unsigned char*>(&a);
        names.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                        std::to_string(b[3]) + ":" + std::to_string(d.port));
    }
    return names;
}

void stopControllerReader(RelayState& state) {
    state.mainToCom.push("quit");
    state.reader->wake();
}

}  // namespace

int runRelayProgram(const std::string& configFile, std::ostream& out, std::ostream& err) {
    relayState = new RelayState;
    RelayState& state = *relayState;
    runningCommands.store(&state.relayToMain, std::memory_order_release);
    loadRelayConfig(state.config, configFile);

    if (!state.config.validate(out)) {
        printLine(out, "ConfigFile Error.");
        return 0;
    }
    printLine(out, "Read ConfigFile successful.");

    minimiseConsoleWindow();
    printLine(out, "Window Minimize successful.");
    if (setConsoleIcon("app.ico")) printLine(out, "Set Icon successful.");

    const std::vector<std::string> destinations = destinationNames(state.config);
    state.health.prepare(destinations.size(), state.config.comPorts.size());
    state.reader = std::make_unique<ControllerReader>(state.config, state.controllerRecords, out, err);
    state.reader->reportTo(state.health);
    try {
        state.readerThread = std::thread([&state] { state.reader->run(state.mainToCom, state.comReady); });
    } catch (const std::system_error& error) {
        printLine(out, std::string("com thread create failed: ") + error.what());
        return 0;
    }
    printLine(out, "com thread create successful.");

    // The relay reads the links and records; they must be complete first.
    // Looked at every 100 ms rather than with atomic wait/notify: GCC 12's
    // libstdc++ loses that wake-up where it has no futex (MinGW-w64), and
    // start-up then hangs for good.
    while (!state.comReady.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    printLine(out, "Create Com successful");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    state.socket = std::make_unique<Socket>(static_cast<std::uint16_t>(state.config.listenPort & 0xFFFF), out);
    printLine(out, "socket init successful.");
    state.socket->reportTo(state.health);
    try {
        state.relayThread = std::thread(
            [&state, &out] { state.socket->run(state.relayToMain, state.config, state.controllerRecords, out); });
    } catch (const std::system_error& error) {
        printLine(out, std::string("socket thread create failed: ") + error.what());
        stopControllerReader(state);
        state.readerThread.join();
        state.reader->closeLinks();
        return 0;
    }
    printLine(out, "Create Socket successful");
    printLine(out, "Working.............");

    // Between commands the main thread prints the status line and feeds a
    // service manager's watchdog; nothing else wakes it.
    const std::unique_ptr<ServiceNotifier> notifier = makeServiceNotifier();
    const auto started = HealthClock::now();
    StatusReporter status(state.health, std::chrono::seconds(std::max(0, state.config.status)), destinations,
                          state.config.comPorts, started);
    RelayWatch watch(state.health, status, *notifier, started);
    notifier->ready();

    RelayCommands commands;
    std::string command;
    for (;;) {
        const auto now = HealthClock::now();
        watch.tick(now, out);
        if (!state.relayToMain.waitPopUntil(command, watch.nextWake(now))) continue;
        const CommandAction action = commands.take(command);
        if (action == CommandAction::Ignore) continue;
        printLine(out, "receive:" + command);
        if (action == CommandAction::Exit) break;
        if (action == CommandAction::StopControllers) stopControllerReader(state);
    }

    notifier->stopping();
    // Stop the reader before closing its links, so that no link is used after
    // it was closed. It never waits on anything but its ports and this request.
    if (commands.take("commexit") == CommandAction::StopControllers) stopControllerReader(state);
    state.readerThread.join();
    state.reader->closeLinks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The relay thread ends before the socket's farewell; nothing is left
    // running when the process ends.
    state.socket->stop();
    state.relayThread.join();
    printLine(out, "~Socket() exc");
    return 0;
}

void requestRelayExit() {
    if (MessageQueue<std::string>* commands = runningCommands.load(std::memory_order_acquire)) commands->push("exit");
}
