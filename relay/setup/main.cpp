// Entry point of skerrit, the tracking relay. Reads config.ini from the
// current working directory. Without arguments it relays and always ends with
// code 0; --check shows the configuration and ends with 0 (usable) or 1;
// --service runs under the platform's service control manager
// (relay/service/).
#include "relay/service/service_run.h"
#include "relay/setup/command_line.h"
#include "relay/setup/config_check.h"
#include "relay/setup/console_output.h"
#include "relay/setup/console_window.h"
#include "relay/setup/queued_output.h"
#include "relay/setup/relay_program.h"

#include <exception>
#include <iostream>

using namespace skerrit::setup;
using skerrit::service::runAsService;

int main(int argc, char** argv) {
    const RunMode mode = runModeOf(std::span<const char* const>(argv + 1, argc > 1 ? argc - 1 : 0));
    if (mode == RunMode::Usage) {
        printLine(std::cerr, usageLine());
        return 2;
    }
    if (mode == RunMode::Service) return runAsService();
    const QuickEdit quickEdit = switchOffConsoleSelection();
    try {
        // Status lines go through a queue: a console that blocks its writers
        // (a click puts a Windows console into selection mode) must not stop
        // the controller reader or the relay.
        QueuedOutput out(std::cout);
        if (!quickEditLine(quickEdit).empty()) printLine(out.stream(), quickEditLine(quickEdit));
        if (mode == RunMode::Check) return runConfigCheck("config.ini", out.stream());
        return runRelayProgram("config.ini", out.stream(), std::cerr);
    } catch (const std::exception& error) {
        // Only running out of memory gets here; say so and end like every
        // other path of the mode.
        printLine(std::cout, error.what());
        return mode == RunMode::Check ? 1 : 0;
    }
}
