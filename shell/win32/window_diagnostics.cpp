// The Win32 window's part of the diagnostic report: its window, the
// monitors with their DPI, the process's DPI awareness and the tray's
// figures. Functions newer than the oldest supported Windows are looked up
// at run time.
#include <windows.h>

#include <string>
#include <vector>

#include "shell/win32/win32_window_view.h"
#include "text/wide_text.h"

namespace tessaly::shell {

namespace {

template <typename Function>
Function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = ::GetModuleHandleW(library);
    if (module == nullptr) module = ::LoadLibraryW(library);
    return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                             : nullptr;
}

// The monitor's effective DPI (shcore's GetDpiForMonitor, Windows 8.1 on);
// 0 when it cannot be told.
unsigned monitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get = systemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    if (get == nullptr || get(monitor, 0, &x, &y) != S_OK) return 0;
    return x;
}

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM lines) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    const unsigned dpi = monitorDpi(monitor);
    std::string line = toUtf8(info.szDevice) + ": " + std::to_string(r.right - r.left) + "x" +
                       std::to_string(r.bottom - r.top) + " at " + std::to_string(r.left) + "," +
                       std::to_string(r.top) + ", " +
                       (dpi != 0 ? std::to_string(dpi) + " dpi (scale " + std::to_string(dpi * 100 / 96) + "%)"
                                 : "dpi not known (screen " + std::to_string(screenDpi()) + " dpi)");
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) line += ", primary";
    reinterpret_cast<std::vector<std::string>*>(lines)->push_back(line);
    return TRUE;
}

}  // namespace

std::vector<std::string> describeMonitors() {
    std::vector<std::string> lines;
    ::EnumDisplayMonitors(nullptr, nullptr, &addMonitor, reinterpret_cast<LPARAM>(&lines));
    return lines;
}

std::string dpiAwarenessText() {
    using GetContextFunction = HANDLE(WINAPI*)();
    using AwarenessFunction = int(WINAPI*)(HANDLE);
    static const auto context = systemFunction<GetContextFunction>(L"user32.dll", "GetThreadDpiAwarenessContext");
    static const auto awareness =
        systemFunction<AwarenessFunction>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    if (context != nullptr && awareness != nullptr) {
        switch (awareness(context())) {
        case 0:
            return "unaware";
        case 1:
            return "system aware";
        case 2:
            return "per-monitor aware";
        default:
            return "invalid";
        }
    }
    return ::IsProcessDPIAware() ? "system aware (older Windows)" : "unaware (older Windows)";
}

void Win32WindowView::showDiagnostics(const std::string& report) {
    // Owned by the configuration window, as the monitor is: it stays up while
    // that window is hidden in the tray, and goes with it at exit.
    diagnostics_.show(instance_, handle(), report);
}

std::vector<std::string> Win32WindowView::monitorDescriptions() const { return describeMonitors(); }

DiagnosticWindows Win32WindowView::windowsFigures() const {
    DiagnosticWindows figures;
    figures.applies = true;
    figures.trayAttempts = trayAttempts_;
    figures.explorerRestarts = explorerRestarts_;
    figures.dpiAwareness = dpiAwarenessText();
    return figures;
}

}  // namespace tessaly::shell
