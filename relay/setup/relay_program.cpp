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
#include "relay/tracking/relay_server.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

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
};

// Held here so that the state stays reachable (and is not taken for a leak)
// for as long as the process runs.
RelayState* relayState = nullptr;

void stopControllerReader(RelayState& state)
{
    state.mainToCom.push("quit");
    state.reader->wake();
}

}

int runRelayProgram(const std::string& configFile, std::ostream& out, std::ostream& err)
{
    relayState = new RelayState;
    RelayState& state = *relayState;
    loadRelayConfig(state.config, configFile);

    if (!state.config.validate(out)) {
        printLine(out, "ConfigFile Error.");
        return 0;
    }
    printLine(out, "Read ConfigFile successful.");

    minimiseConsoleWindow();
    printLine(out, "Window Minimize successful.");
    if (setConsoleIcon("app.ico"))
        printLine(out, "Set Icon successful.");

    state.reader = std::make_unique<ControllerReader>(state.config, state.controllerRecords, out, err);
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
    while (!state.comReady.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    printLine(out, "Create Com successful");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    state.socket = std::make_unique<Socket>(static_cast<std::uint16_t>(state.config.listenPort & 0xFFFF), out);
    printLine(out, "socket init successful.");
    try {
        state.relayThread = std::thread([&state, &out] {
            state.socket->run(state.relayToMain, state.config, state.controllerRecords, out);
        });
    } catch (const std::system_error& error) {
        printLine(out, std::string("socket thread create failed: ") + error.what());
        stopControllerReader(state);
        state.readerThread.join();
        state.reader->closeLinks();
        return 0;
    }
    printLine(out, "Create Socket successful");
    printLine(out, "Working.............");

    RelayCommands commands;
    std::string command;
    for (;;) {
        state.relayToMain.waitPop(command);
        const CommandAction action = commands.take(command);
        if (action == CommandAction::Ignore)
            continue;
        printLine(out, "receive:" + command);
        if (action == CommandAction::Exit)
            break;
        if (action == CommandAction::StopControllers)
            stopControllerReader(state);
    }

    // Stop the reader before closing its links, so that no link is used after
    // it was closed. It never waits on anything but its ports and this request.
    if (commands.take("commexit") == CommandAction::StopControllers)
        stopControllerReader(state);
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
