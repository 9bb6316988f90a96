// The console input mode the relay sets on Windows, as a function so the
// decision can be checked where no console with QuickEdit exists (Wine).
#pragma once

#include "relay/setup/quick_edit.h"

#include <windows.h>

namespace skerrit::setup {

// mode with QuickEdit off and the extended flags on (without them
// SetConsoleMode leaves QuickEdit as it was); every other flag kept.
DWORD inputModeWithoutQuickEdit(DWORD mode);

// The calls made to switch QuickEdit off and what each gave.
struct QuickEditSteps {
    bool modeRead = false;  // GetConsoleMode before: false without a console
    DWORD before = 0;
    bool modeSet = false;    // SetConsoleMode
    bool readAgain = false;  // GetConsoleMode after
    DWORD after = 0;
};

// What the steps mean: the mode read again decides, since a console may
// accept a mode and keep QuickEdit on.
QuickEdit quickEditOutcome(const QuickEditSteps& steps);

}  // namespace skerrit::setup
