// Console window steps on Windows: minimise the process's console window and
// give it the icon from a file.
#include "relay/setup/console_window.h"

#include <windows.h>

void minimiseConsoleWindow()
{
    if (const HWND console = ::GetConsoleWindow())
        ::ShowWindow(console, SW_MINIMIZE);
}

bool setConsoleIcon(const std::string& fileName)
{
    const HANDLE icon = ::LoadImageA(nullptr, fileName.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (icon == nullptr)
        return false;
    // This process's own console window, rather than the first window of
    // the console class, which may belong to another program.
    if (const HWND console = ::GetConsoleWindow()) {
        ::SendMessageA(console, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageA(console, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return true;
}
