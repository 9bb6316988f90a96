// The frame of the relay program: start-up, the two worker threads, the
// command loop and the shutdown. Platform-free.
#pragma once

#include <ostream>
#include <string>

// Runs the relay on the configuration file `configFile` until the command
// "exit" arrives or the configuration is unusable. Returns the exit code (0).
int runRelayProgram(const std::string& configFile, std::ostream& out, std::ostream& err);

// Asks the running relay to end as the command "exit" does; nothing before
// the relay has started. Any thread (a service's stop request).
void requestRelayExit();
