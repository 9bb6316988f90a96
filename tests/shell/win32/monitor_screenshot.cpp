// Draws the live monitor as a Windows user sees it: the real configuration
// window and monitor window of this build, a UDP device loaded from the
// settings file (with the fake vJoy library), its controller sending keys 1
// and 4 and the stick up and to the right, and the monitor captured after a
// second of reports into a 24-bit BMP, frame and caption included. Not a
// test; monitor_screenshot.py runs it in a Wine session and turns the BMP
// into the PNG of docs/; given a second file, it saves the configuration
// window there too, with the device's row selected.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/device_ui.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/settings.h"
#include "shell/config_window.h"
#include "shell/device_ui_link.h"
#include "shell/port_source.h"
#include "shell/win32/app_resources.h"
#include "shell/win32/control_table.h"
#include "shell/win32/win32_window_view.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace {

class NoPorts : public PortSource {
public:
    std::vector<std::wstring> listPorts() override { return {L"COM1"}; }
    bool portPresent(const std::wstring&) override { return false; }
};

// A loopback UDP socket: its own free port (for the device to take) and the
// controller's datagrams to the device.
class Controller {
public:
    Controller() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    }
    ~Controller() {
        ::closesocket(socket_);
        ::WSACleanup();
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    // A port free a moment ago.
    static int freePort() {
        const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::closesocket(s);
        return ntohs(address.sin_port);
    }
    void send(int port, const std::string& text) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<u_short>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(socket_, text.data(), static_cast<int>(text.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// Handles the window's messages (timers, paints) for about ms milliseconds.
void pumpFor(DWORD ms) {
    const ULONGLONG until = ::GetTickCount64() + ms;
    for (ULONGLONG now = ::GetTickCount64(); now < until; now = ::GetTickCount64()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG until = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() > until) return false;
        pumpFor(50);
    }
    return true;
}

// The whole window (frame and caption too) as the system draws it, saved as
// a bottom-up 24-bit BMP.
bool saveWindow(HWND window, const std::wstring& path) {
    RECT outer{};
    ::GetWindowRect(window, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (memory == nullptr || bitmap == nullptr) return false;
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    // What the window's DC holds once painted (PrintWindow would need
    // WM_PRINTCLIENT, which the windows do not answer: they paint on WM_PAINT).
    ::RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC source = ::GetWindowDC(window);
    const bool printed = ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    ::ReleaseDC(window, source);
    ::GdiFlush();
    ::SelectObject(memory, old);
    ::DeleteDC(memory);

    const int stride = (width * 3 + 3) & ~3;
    const DWORD imageSize = static_cast<DWORD>(stride) * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), imageSize);
    ::DeleteObject(bitmap);
    return printed && out.good();
}

HICON appIcon(int size) {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: monitor_screenshot monitor.bmp [window.bmp]\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    Controller controller;
    const int port = Controller::freePort();
    // The settings file of this Wine prefix's user: one UDP device.
    const std::filesystem::path settings(settingsPath());
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings, std::ios::binary)
        << "[General]\r\nVersion=1.0\r\nDeviceCount=1\r\n"
           "[Device0]\r\nName=Corvel UDP\r\nConnectionType=1\r\nSerialPort=\r\nBaudRate=115200\r\nUdpPort="
        << port << "\r\nJoystickId=1\r\nInvertXAxis=0\r\nInvertYAxis=0\r\n";

    NoPorts ports;
    ConfigWindow logic(ports);
    Win32WindowView view(logic, ::GetModuleHandleW(nullptr));
    DeviceUiLink link;
    link.attach(&view);
    setDeviceUi(&link);
    int result = 1;
    if (view.create(appIcon(::GetSystemMetrics(SM_CXICON)), appIcon(::GetSystemMetrics(SM_CXSMICON)))) {
        logic.showAndRaise();
        pumpFor(300);
        if (runtimeList().size() == 1) {
            view.selectDeviceRow(0);
            logic.onListSelectionChanged(0, true, false);  // the form shows the device
            pumpFor(300);
            // The configuration window first, before the monitor can cover any of it.
            const bool windowSaved = argc < 3 || saveWindow(view.handle(), argv[2]);
            ::SendMessageW(::GetDlgItem(view.handle(), IDC_OPEN_MONITOR), BM_CLICK, 0, 0);
            // Keys 1 and 4 down, the stick up and to the right, until the monitor shows it.
            const bool shown = pumpUntil(
                [&] {
                    controller.send(port, "Key1 Pressed\nKey4 Pressed\nJoystick_X:40\nJoystick_Y:-65\n");
                    pumpFor(100);
                    return view.monitor().handle() != nullptr && view.monitor().frame().keys[3];
                },
                60000);
            // A second of reports, so the rate is a real figure.
            for (int i = 0; shown && i < 12; ++i) {
                controller.send(port, "Joystick_X:40\n");
                pumpFor(100);
            }
            if (windowSaved && shown && saveWindow(view.monitor().handle(), argv[1])) result = 0;
        } else {
            std::fprintf(stderr, "the device did not load\n");
        }
    } else {
        std::fprintf(stderr, "the window was not made\n");
    }
    clearRuntimeList();
    setDeviceUi(nullptr);
    link.attach(nullptr);
    if (view.handle() != nullptr) view.destroyWindow();
    releaseVJoyLibrary();
    std::error_code ignored;
    std::filesystem::remove(settings, ignored);
    return result;
}
