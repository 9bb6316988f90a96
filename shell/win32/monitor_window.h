// The live monitor window on plain Win32 (class "TessalyMonitorWindow"),
// owned by the configuration window: the six key lamps, X and Y as a cross
// with a dot, the figures as lines and the last bytes as hexadecimal, all
// drawn in WM_PAINT from the frame the shell's LiveMonitor hands it, and
// beside them the shaping fields with Apply and Cancel as child controls
// (reached by id through handle()). A click on Apply or Cancel and a close
// by the user are reported through the callbacks; a close by the program
// (destroy) is not. User-interface thread only.
#pragma once

#include <windows.h>

#include <functional>

#include "shell/monitor_frame.h"

namespace tessaly::shell {

inline constexpr wchar_t kMonitorWindowClass[] = L"TessalyMonitorWindow";

class Win32MonitorWindow {
public:
    Win32MonitorWindow(HINSTANCE instance, std::function<void()> closedByUser, std::function<void(int)> command);
    ~Win32MonitorWindow();
    Win32MonitorWindow(const Win32MonitorWindow&) = delete;
    Win32MonitorWindow& operator=(const Win32MonitorWindow&) = delete;

    // Makes the window (owned by owner) when there is none, shows and raises it.
    bool show(HWND owner);
    // Destroys the window without reporting it.
    void destroy();
    HWND handle() const { return window_; }
    bool shown() const { return window_ != nullptr && ::IsWindowVisible(window_) != FALSE; }

    void setFrame(const MonitorFrame& frame);
    const MonitorFrame& frame() const { return frame_; }

    // Places of the drawn parts (client coordinates), for the tests.
    static RECT lampRect(int key);
    static RECT crossRect();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void paint(HDC dc);

    HINSTANCE instance_;
    std::function<void()> closedByUser_;
    std::function<void(int)> command_;
    HWND window_ = nullptr;
    MonitorFrame frame_;
};

}  // namespace tessaly::shell
