// What the relay's command line asks for. Platform-free.
#pragma once

#include <span>
#include <string_view>

namespace skerrit::setup {

enum class RunMode {
    Relay,    // no arguments: the relay itself
    Check,    // --check: show the configuration, open nothing
    Service,  // --service: run under the platform's service control manager
    Usage,    // anything else: the usage line, exit code 2
};

// `arguments` without the program's own name.
RunMode runModeOf(std::span<const char* const> arguments);

// The line written to standard error for an argument the relay does not know.
std::string_view usageLine();

}  // namespace skerrit::setup
