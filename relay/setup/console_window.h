// The console window steps of the relay's start-up: switching off the
// console's selection on click, minimising the window and giving it an icon. One implementation file per platform
// (console_posix.cpp).
#pragma once

#include "relay/setup/quick_edit.h"

#include <string>

namespace skerrit::setup {

// Minimises the process's console window when there is one; otherwise nothing.
void minimiseConsoleWindow();

// Loads the icon file `fileName` and sets it as the console window's icon.
// True when the icon file loaded.
bool setConsoleIcon(const std::string& fileName);

// Switches off QuickEdit, so that a click into the console does not put it
// into selection mode (which blocks every write to it until a key is
// pressed). Says what became of it; NotApplicable where consoles have no
// such mode.
QuickEdit switchOffConsoleSelection();

}  // namespace skerrit::setup
