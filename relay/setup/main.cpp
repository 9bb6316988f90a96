// Entry point of skerrit, the tracking relay. Without arguments it reads
// config.ini from the current working directory and always ends with code 0.
// With --service it runs under the platform's service control manager
// (relay/service/).
#include "relay/service/service_run.h"
#include "relay/setup/console_output.h"
#include "relay/setup/console_window.h"
#include "relay/setup/queued_output.h"
#include "relay/setup/relay_program.h"

#include <exception>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--service") return runAsService();
    switchOffConsoleSelection();
    try {
        // Status lines go through a queue: a console that blocks its writers
        // (a click puts a Windows console into selection mode) must not stop
        // the controller reader or the relay.
        QueuedOutput out(std::cout);
        return runRelayProgram("config.ini", out.stream(), std::cerr);
    } catch (const std::exception& error) {
        // Only running out of memory gets here; say so and end like every other path.
        printLine(std::cout, error.what());
        return 0;
    }
}
