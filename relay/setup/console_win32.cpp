// Console window steps on Windows: switch off QuickEdit, minimise the
// process's console window and give it the icon from a file.
#include "relay/setup/console_mode_win32.h"
#include "relay/setup/console_window.h"

#include <windows.h>

DWORD inputModeWithoutQuickEdit(DWORD mode) {
    // QuickEdit is only taken from the mode when the extended flags are given.
    return (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
}

void switchOffConsoleSelection() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return;
    ::SetConsoleMode(input, inputModeWithoutQuickEdit(mode));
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
