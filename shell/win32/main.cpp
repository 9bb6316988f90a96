// Entry point of Tessaly.exe: one instance unless the config.ini beside the
// program allows more, the hidden configuration window, the tray icon, the
// message loop, and the shutdown in its fixed order.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_ui.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/config_window.h"
#include "shell/debug_output.h"
#include "shell/device_ui_link.h"
#include "shell/diagnostic_collect.h"
#include "shell/port_source.h"
#include "shell/win32/app_resources.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/tray_icon.h"
#include "shell/ui_text.h"
#include "shell/win32/win32_window_view.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace {

bool multipleInstancesAllowed() {
    // The config.ini beside the program, not the settings file.
    return getPrivateProfileInt(L"General", L"AllowMultiInstance", 0, programConfigPath()) != 0;
}

HICON appIcon(HINSTANCE instance, int size) {
    auto* icon =
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon == nullptr) icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    return icon;
}

// Traces go to the debugger-output channel, where Windows tools look for
// them, and to standard error as well (a console or a test reads them there).
void traceToDebuggerAndStandardError(const std::wstring& text) {
    ::OutputDebugStringW(text.c_str());
    std::string line = toUtf8(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void errorBox(const wchar_t* text) {
    ::MessageBoxW(nullptr, text, L"Error", MB_ICONERROR | MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
}

// Started from the Run key at logon, the program may come before Explorer's
// notification area: the icon is tried again every second for up to a
// minute, with the window's messages (reader threads, timers) handled
// meanwhile. False when it never came, or when a quit message arrived
// (quitCode then holds its code).
bool addTrayIconPatiently(TrayIcon& tray, HWND owner, HICON icon, std::optional<int>& quitCode, int& attempts) {
    constexpr int kAttempts = 60;
    constexpr DWORD kPauseMs = 1000;
    for (int attempt = 1;; ++attempt) {
        attempts = attempt;
        if (tray.add(owner, icon)) return true;
        if (attempt >= kAttempts) return false;
        debugOutput(L"托盘图标添加失败，1秒后重试 (" + std::to_wstring(attempt) + L"/" + std::to_wstring(kAttempts) +
                    L")\n");
        const ULONGLONG until = ::GetTickCount64() + kPauseMs;
        for (ULONGLONG now = ::GetTickCount64(); now < until; now = ::GetTickCount64()) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quitCode = static_cast<int>(message.wParam);
                    return false;
                }
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
    }
}

// The single-instance mutex: nullopt when another instance runs (it has been
// asked to come forward); a null mutex when several instances are allowed.
std::optional<std::unique_ptr<SingleInstanceMutex>> lockInstance() {
    if (multipleInstancesAllowed()) return std::unique_ptr<SingleInstanceMutex>{};
    auto mutex = std::make_unique<SingleInstanceMutex>();
    if (!mutex->acquire()) {
        raiseRunningInstance();
        return std::nullopt;
    }
    return mutex;
}

void initCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
}

// Until WM_QUIT; its exit code.
int runMessageLoop(Win32WindowView& view) {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab, Shift+Tab, Enter and Esc in the window are the form's keys.
        if (view.handleDialogKey(message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool diagnoseRequested() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    bool requested = false;
    for (int i = 1; arguments != nullptr && i < count; ++i)
        if (std::wstring_view(arguments[i]) == L"--diagnose") requested = true;
    ::LocalFree(arguments);
    return requested;
}

// A GUI program has no console of its own: standard output redirected to a
// file or pipe is written as it is (UTF-8); otherwise the console of the
// shell that started it, if any, gets the text as Unicode.
void writeToStandardOutput(const std::string& text) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = out != nullptr && out != INVALID_HANDLE_VALUE ? ::GetFileType(out) : FILE_TYPE_UNKNOWN;
    DWORD written = 0;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::wstring wide = fromUtf8(text);
    if (console != INVALID_HANDLE_VALUE) {
        ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        ::CloseHandle(console);
    } else if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    ::FreeConsole();
}

// `Tessaly.exe --diagnose`: the report on standard output, made by looking
// only: no single-instance mutex, no window, no device started, no setting
// written, no joystick acquired.
int printDiagnosticReport() {
    DiagnosticFace face;
    face.mode = "Tessaly.exe --diagnose (a separate process; a running instance is not touched)";
    face.monitors = describeMonitors();
    face.windows.applies = true;
    face.windows.dpiAwareness = dpiAwarenessText();
    writeToStandardOutput(standaloneDiagnosticReport(face));
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (diagnoseRequested()) return printDiagnosticReport();
    setDebugSink(&traceToDebuggerAndStandardError);
    std::optional<std::unique_ptr<SingleInstanceMutex>> locked = lockInstance();
    if (!locked) return 0;
    std::unique_ptr<SingleInstanceMutex> mutex = std::move(*locked);

    initCommonControls();

    const HICON largeIcon = appIcon(instance, ::GetSystemMetrics(SM_CXICON));
    const HICON smallIcon = appIcon(instance, ::GetSystemMetrics(SM_CXSMICON));

    std::unique_ptr<PortSource> ports = makeSystemPortSource();
    auto logic = std::make_unique<ConfigWindow>(*ports);
    auto view = std::make_unique<Win32WindowView>(*logic, instance);
    // Reader threads post through this link; it stays registered until every
    // runtime object has stopped.
    DeviceUiLink deviceUi;
    deviceUi.attach(view.get());
    setDeviceUi(&deviceUi);
    // Creation loads the vJoy library (the program starts without it, in
    // simulation mode) and the configured devices.
    if (!view->create(largeIcon, smallIcon)) {
        setDeviceUi(nullptr);
        errorBox(L"Failed to create configuration window!");
        clearRuntimeList();
        return 1;
    }

    auto tray = std::make_unique<TrayIcon>();
    view->setTrayMenuHandler([&tray] { tray->showMenu(); });
    view->setLanguageChangedHandler([&tray] {
        if (tray) tray->retext();
    });
    view->setTrayNotificationHandler([&tray](const std::wstring& title, const std::wstring& text) {
        if (tray) tray->showBalloon(title, text);
    });
    std::optional<int> quitCode;
    int trayAttempts = 0;
    const bool trayAdded = addTrayIconPatiently(*tray, view->handle(), smallIcon, quitCode, trayAttempts);
    view->noteTrayAttempts(trayAttempts);
    if (!trayAdded && !quitCode) {
        errorBox(L"Failed to create tray icon!");
        logic->saveSettings();
        clearRuntimeList();
        setDeviceUi(nullptr);
        return 1;
    }
    int exitCode = quitCode.value_or(0);
    if (trayAdded) {
        logic->setTrayIconAdded(true);
        // Explorer restarted: without the icon again nobody could reach the program.
        view->setTaskbarCreatedHandler([&tray] {
            if (tray) tray->addAgain();
        });
        exitCode = runMessageLoop(*view);
    }

    // Shutdown, in this order: settings; every runtime object stopped and
    // released (their reader threads joined, vJoy devices given back); the
    // tray icon and menu; the window and its object; the vJoy library; the
    // mutex.
    logic->saveSettings();
    clearRuntimeList();
    tray.reset();
    setDeviceUi(nullptr);
    deviceUi.attach(nullptr);
    view.reset();
    logic->attachView(nullptr);
    logic.reset();
    releaseVJoyLibrary();
    mutex.reset();
    return exitCode;
}
