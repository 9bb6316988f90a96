// The frame of the relay program: start-up, the two worker threads, the
// command loop and the shutdown. Platform-free.
#pragma once

#include <ostream>
#include <string>

namespace skerrit::setup {

// Runs the relay on the configuration file `configFile` until the command
// "exit" arrives, a stop is requested or the configuration is unusable.
// Returns the exit code: 0, or configErrorExitCode() (exit_code.h) for an
// unusable configuration.
int runRelayProgram(const std::string& configFile, std::ostream& out, std::ostream& err);

// Asks the running relay to end the way "exit" does, without its line; also
// while it still waits for its listening port. Any thread but a signal
// handler; nothing happens before runRelayProgram has begun.
void requestRelayStop();

}  // namespace skerrit::setup
