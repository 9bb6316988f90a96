// The console input mode the relay sets on Windows, as a function so the
// decision can be checked where no console with QuickEdit exists (Wine).
#pragma once

#include <windows.h>

// mode with QuickEdit off and the extended flags on (without them
// SetConsoleMode leaves QuickEdit as it was); every other flag kept.
DWORD inputModeWithoutQuickEdit(DWORD mode);
