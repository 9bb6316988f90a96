// The relay's command line: see command_line.h.
#include "relay/setup/command_line.h"

namespace skerrit::setup {

// A mode is chosen only by exactly one argument that matches exactly. Two arguments, "--CHECK" or
// "--check=x" all give Usage.
RunMode runModeOf(std::span<const char* const> arguments) {
    if (arguments.empty()) return RunMode::Relay;
    if (arguments.size() == 1 && std::string_view(arguments[0]) == "--check") return RunMode::Check;
    if (arguments.size() == 1 && std::string_view(arguments[0]) == "--service") return RunMode::Service;
    return RunMode::Usage;
}

// Each mode in runModeOf is named here. The view refers to a literal, so it stays valid for every
// caller.
std::string_view usageLine() {
    return "usage: skerrit [--check | --service]  (--check: show the configuration of config.ini in this folder and "
           "open nothing; --service: run as the Windows service, started by the service control manager)";
}

}  // namespace skerrit::setup
