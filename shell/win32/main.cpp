// Entry point of Tessaly.exe: one instance unless the config.ini beside the
// program allows more, the hidden configuration window, the tray icon, the
// message loop, and the shutdown in its fixed order.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <memory>

#include "device/device_ui.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "settings/wide_text.h"
#include "shell/config_window.h"
#include "shell/debug_output.h"
#include "shell/device_ui_link.h"
#include "shell/port_source.h"
#include "shell/win32/app_resources.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/tray_icon.h"
#include "shell/win32/win32_window_view.h"

namespace {

bool multipleInstancesAllowed() {
    // The config.ini beside the program, not the settings file.
    return getPrivateProfileInt(L"General", L"AllowMultiInstance", 0, programConfigPath()) != 0;
}

HICON appIcon(HINSTANCE instance, int size) {
    auto* icon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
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

void errorBox(const wchar_t* text) { ::MessageBoxW(nullptr, text, L"Error", MB_ICONERROR | MB_OK); }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    setDebugSink(&traceToDebuggerAndStandardError);
    std::unique_ptr<SingleInstanceMutex> mutex;
    if (!multipleInstancesAllowed()) {
        mutex = std::make_unique<SingleInstanceMutex>();
        if (!mutex->acquire()) {
            raiseRunningInstance();
            return 0;
        }
    }

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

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
    view->setTrayNotificationHandler(
        [&tray](const std::wstring& title, const std::wstring& text) {
            if (tray) tray->showBalloon(title, text);
        });
    if (!tray->add(view->handle(), smallIcon)) {
        errorBox(L"Failed to create tray icon!");
        logic->saveSettings();
        clearRuntimeList();
        setDeviceUi(nullptr);
        return 1;
    }
    logic->setTrayIconAdded(true);

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    const int exitCode = static_cast<int>(message.wParam);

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
