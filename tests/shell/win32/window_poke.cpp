// What the end-to-end tests do to a running Tessaly.exe from outside, as
// another Windows program: find its configuration window by class and
//   state              print "visible=0|1 iconic=0|1 foreground=0|1"
//   command ID         post WM_COMMAND with that id (2001 exit, 2002 open)
//   tray MOUSEMESSAGE  post the tray icon's callback (515 double-click)
//   minimize           show the window minimised
//   text ID            print a control's text (WM_GETTEXT; UTF-8)
// With "--desktop NAME" first it looks on that Wine virtual desktop.
// Exit code 0 when the window was found, 3 when not.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr UINT kTrayMessage = 0x8001;  // WM_APP + 1

std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc >= 3 && std::wstring(argv[1]) == L"--desktop") {
        // Before any window of this thread: the thread joins that desktop.
        HDESK desktop = ::OpenDesktopW(argv[2], 0, FALSE, GENERIC_ALL);
        if (desktop == nullptr || !::SetThreadDesktop(desktop)) {
            std::puts("no desktop");
            return 4;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) return 2;
    HWND window = ::FindWindowW(L"TessalyConfigWindow", nullptr);
    if (window == nullptr) {
        std::puts("no window");
        return 3;
    }
    const std::wstring verb = argv[1];
    const auto number = [&](int i) { return argc > i ? std::wcstol(argv[i], nullptr, 10) : 0L; };
    if (verb == L"state") {
        std::printf("visible=%d iconic=%d foreground=%d\n", ::IsWindowVisible(window) ? 1 : 0,
                    ::IsIconic(window) ? 1 : 0, ::GetForegroundWindow() == window ? 1 : 0);
    } else if (verb == L"command") {
        ::PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(number(2)), 0);
    } else if (verb == L"tray") {
        ::PostMessageW(window, kTrayMessage, 1, static_cast<LPARAM>(number(2)));
    } else if (verb == L"minimize") {
        ::ShowWindow(window, SW_MINIMIZE);
    } else if (verb == L"text") {
        wchar_t text[512] = {};
        ::SendMessageW(::GetDlgItem(window, static_cast<int>(number(2))), WM_GETTEXT, 512,
                       reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", utf8(text).c_str());
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
