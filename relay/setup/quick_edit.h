// Whether the console's QuickEdit mode is off, as a value, and the start-up
// line that tells it. Platform-free: console_window.h finds the value.
#pragma once

#include <string_view>

namespace skerrit::setup {

enum class QuickEdit {
    NotApplicable,  // this platform's consoles have no such mode: no line
    NoConsole,      // standard input is no console (redirected, a service)
    SwitchedOff,
    AlreadyOff,
    StillOn,  // the console refused the new mode
};

// The line printed at start and by the check; empty for NotApplicable.
std::string_view quickEditLine(QuickEdit state);

}  // namespace skerrit::setup
