// Console window steps on Windows: switch off QuickEdit, minimise the
// process's console window and give it the icon from a file.
#include "relay/setup/console_mode_win32.h"
#include "relay/setup/console_window.h"

#include <windows.h>

namespace skerrit::setup {

DWORD inputModeWithoutQuickEdit(DWORD mode) {
    // QuickEdit is only taken from the mode when the extended flags are given.
    return (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
}

QuickEdit quickEditOutcome(const QuickEditSteps& steps) {
    if (!steps.modeRead) return QuickEdit::NoConsole;
    const bool offAfter = steps.readAgain ? (steps.after & ENABLE_QUICK_EDIT_MODE) == 0 : steps.modeSet;
    if (!steps.modeSet || !offAfter) return QuickEdit::StillOn;
    // The QuickEdit bit of a mode means something only beside the extended flags.
    const bool offBefore = (steps.before & ENABLE_EXTENDED_FLAGS) != 0 && (steps.before & ENABLE_QUICK_EDIT_MODE) == 0;
    return offBefore ? QuickEdit::AlreadyOff : QuickEdit::SwitchedOff;
}

QuickEdit switchOffConsoleSelection() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    QuickEditSteps steps;
    if (input != nullptr && input != INVALID_HANDLE_VALUE) steps.modeRead = ::GetConsoleMode(input, &steps.before);
    if (steps.modeRead) {
        steps.modeSet = ::SetConsoleMode(input, inputModeWithoutQuickEdit(steps.before));
        steps.readAgain = ::GetConsoleMode(input, &steps.after);
    }
    return quickEditOutcome(steps);
}

void minimiseConsoleWindow() {
    if (const HWND console = ::GetConsoleWindow()) ::ShowWindow(console, SW_MINIMIZE);
}

bool setConsoleIcon(const std::string& fileName) {
    const HANDLE icon = ::LoadImageA(nullptr, fileName.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (icon == nullptr) return false;
    // This process's own console window, rather than the first window of
    // the console class, which may belong to another program.
    if (const HWND console = ::GetConsoleWindow()) {
        ::SendMessageA(console, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageA(console, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return true;
}

}  // namespace skerrit::setup
