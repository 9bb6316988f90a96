// The live monitor window on plain Win32; see monitor_window.h.
#include "shell/win32/monitor_window.h"
#include "shell/monitor_layout.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "shell/device_form.h"
#include "shell/win32/control_table.h"

namespace tessaly::shell {

namespace {

using namespace monitor_layout;
// Caption and text widths below span the whole client width minus both margins.
constexpr int kWidth = kClientWidth;
// Caption and system menu only, so the window cannot be resized or minimised. The same style sizes
// the outer frame in show() and creates the window, so the client area comes out exact.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU;

// Asks for the length first and allocates one more for the terminator that WM_GETTEXT writes.
// Resizing to the copied count drops that terminator. An empty edit gives a one-character buffer,
// 0 copied and an empty string.
std::wstring windowText(HWND window) {
    const LRESULT length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// The centre trims: what is typed goes through signedNumberTakes, as
// ES_NUMBER filters the other number fields.
LRESULT CALLBACK signedNumberProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Only typed characters are judged here; every other message goes on to the edit's own
    // procedure unchanged.
    if (message == WM_CHAR) {
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (!signedNumberTakes(windowText(edit), start, end, static_cast<wchar_t>(wParam))) {
            ::MessageBeep(MB_OK);
            // Returning without DefSubclassProc swallows the character, so the edit never sees it;
            // the beep tells the user it was refused.
            return 0;
        }
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

// Text is fitted into the given rectangle; DT_NOPREFIX shows an ampersand as itself instead of
// underlining the next character.
void drawLine(HDC dc, int x, int y, int width, int height, const std::wstring& text, UINT format) {
    RECT r{x, y, x + width, y + height};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
}

}  // namespace

// Only stores the callbacks; no window exists until show().
Win32MonitorWindow::Win32MonitorWindow(HINSTANCE instance, std::function<void()> closedByUser,
                                       std::function<void(int)> command)
    : instance_(instance), closedByUser_(std::move(closedByUser)), command_(std::move(command)) {}

// Goes through destroy(), so closedByUser_ is not called when the owner itself goes away.
Win32MonitorWindow::~Win32MonitorWindow() { destroy(); }

// Lamps sit in one row at kLampTop, each shifted kLamp + kLampGap from the last. Key 2, for
// example, starts at kMargin + 2 * (kLamp + kLampGap). The method is static, so the places are
// known without a window.
RECT Win32MonitorWindow::lampRect(int key) {
    const int x = kMargin + key * (kLamp + kLampGap);
    return {x, kLampTop, x + kLamp, kLampTop + kLamp};
}

RECT Win32MonitorWindow::crossRect() { return {kMargin, kCrossTop, kMargin + kCross, kCrossTop + kCross}; }

// The window and its controls are made only on the first call, or after a destroy. Later calls
// just show and raise the existing window.
bool Win32MonitorWindow::show(HWND owner) {
    if (window_ == nullptr) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32MonitorWindow::windowProcedure;
        windowClass.hInstance = instance_;
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kMonitorWindowClass;
        // A class already registered by an earlier window is reused, so show() works again after
        // destroy().
        if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        // Grows the wanted client rectangle by the frame of kWindowStyle, so the client area is
        // exactly kClientWidth by kClientHeight.
        RECT outer{0, 0, kClientWidth, kClientHeight};
        ::AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
        // this is passed as the creation parameter; windowProcedure stores it at WM_NCCREATE.
        window_ =
            ::CreateWindowExW(0, kMonitorWindowClass, frame_.title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance_, this);
        if (window_ == nullptr) return false;
        // Controls are made after the parent exists, as they are its children.
        createControls();
    }
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
    return true;
}

void Win32MonitorWindow::createControls() {
    const HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
    // Each control's id travels as its HMENU, which is how GetDlgItem and WM_COMMAND identify it
    // later.
    for (const ControlDescription& c : monitorControls()) {
        HWND control =
            ::CreateWindowExW(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.extraStyle, c.x, c.y, c.width, c.height,
                              window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(TRUE, 0));
    }
    // Subclassing routes the keystrokes of the signed fields through signedNumberProcedure.
    for (int id : signedNumberFields()) ::SetWindowSubclass(::GetDlgItem(window_, id), &signedNumberProcedure, 0, 0);
}

void Win32MonitorWindow::destroy() {
    // Returns early when there is no window, so the method may be repeated.
    if (window_ == nullptr) return;
    HWND window = window_;
    // window_ is cleared before DestroyWindow, so handle() and shown() already report no window
    // during the destruction messages. WM_NCDESTROY then finds nothing to clear.
    window_ = nullptr;
    ::DestroyWindow(window);
}

void Win32MonitorWindow::setFrame(const MonitorFrame& frame) {
    // An unchanged frame costs no repaint. The frame is kept even without a window, so the next
    // show() paints the latest one.
    if (frame == frame_) return;
    frame_ = frame;
    if (window_ == nullptr) return;
    ::SetWindowTextW(window_, frame_.title.c_str());
    ::InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK Win32MonitorWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32MonitorWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE and after WM_NCDESTROY have no object attached and get default
    // handling.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(window, &ps);
        self->paint(dc);
        ::EndPaint(window, &ps);
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Only Apply and Cancel clicks reach the callback; notifications from the edit fields are
        // swallowed.
        if (HIWORD(wParam) == BN_CLICKED && (id == IDC_MONITOR_APPLY || id == IDC_MONITOR_CANCEL) && self->command_)
            self->command_(id);
        return 0;
    }
    case WM_CLOSE: {
        // The user closed it: gone, and the logic is told.
        self->destroy();
        if (self->closedByUser_) self->closedByUser_();
        // DefWindowProc is skipped, because it would destroy the window a second time.
        return 0;
    }
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // This is the last message the window gets. Clearing the user data keeps any later message
        // away from the object. window_ is cleared only if it still names this window.
        if (self->window_ == window) self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void Win32MonitorWindow::paint(HDC dc) {
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    const UINT left = DT_LEFT | DT_TOP | DT_SINGLELINE;
    drawLine(dc, kMargin, 12, kWidth - 2 * kMargin, 20, frame_.keysCaption, left);

    HBRUSH lit = ::CreateSolidBrush(RGB(40, 200, 60));
    HBRUSH unlit = ::GetSysColorBrush(COLOR_BTNSHADOW);
    // A lamp is lit only while running and its key is down; otherwise it takes the shadow colour.
    // Only lit is created here, so only lit is deleted.
    for (int key = 0; key < 6; ++key) {
        const RECT r = lampRect(key);
        const HGDIOBJ oldBrush =
            ::SelectObject(dc, frame_.running && frame_.keys[static_cast<std::size_t>(key)] ? lit : unlit);
        ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldBrush);
        drawLine(dc, r.left, r.bottom + 2, kLamp, 16, std::to_wstring(key + 1), DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
    ::DeleteObject(lit);

    drawLine(dc, kMargin, kCrossTop - 22, kWidth - 2 * kMargin, 20, frame_.axesCaption, left);
    const RECT cross = crossRect();
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_WINDOW));
    ::Rectangle(dc, cross.left, cross.top, cross.right, cross.bottom);
    ::SelectObject(dc, oldBrush);
    // The centre of the cross box is where the axis lines meet and where a zero value sits.
    const int cx = (cross.left + cross.right) / 2;
    const int cy = (cross.top + cross.bottom) / 2;
    ::MoveToEx(dc, cx, cross.top, nullptr);
    ::LineTo(dc, cx, cross.bottom);
    ::MoveToEx(dc, cross.left, cy, nullptr);
    ::LineTo(dc, cross.right, cy);
    if (frame_.running) {
        // Maps a value clamped to ±kAxisLimit onto up to half the cross. x equal to kAxisLimit
        // lands at the right edge, and -kAxisLimit/2 lands about a quarter of kCross left of
        // centre. The multiplication is done before the division, so integer rounding loses
        // little.
        const int x = cx + std::clamp(frame_.x, -kAxisLimit, kAxisLimit) * (kCross / 2) / kAxisLimit;
        // A positive y goes downward, since client y grows downward.
        const int y = cy + std::clamp(frame_.y, -kAxisLimit, kAxisLimit) * (kCross / 2) / kAxisLimit;
        HBRUSH dot = ::CreateSolidBrush(RGB(220, 50, 40));
        const HGDIOBJ old = ::SelectObject(dc, dot);
        ::Ellipse(dc, x - 5, y - 5, x + 6, y + 6);
        ::SelectObject(dc, old);
        ::DeleteObject(dot);
    }
    drawLine(dc, kMargin, cross.bottom + 4, kLinesLeft + kLinesWidth - kMargin, 20, frame_.axesText, left);

    std::wstring lines;
    // Each line ends in a newline and is drawn without DT_SINGLELINE, stacked in the column beside
    // the cross and clipped to the cross's height.
    for (const std::wstring& line : frame_.lines) lines += line + L"\n";
    drawLine(dc, kLinesLeft, kCrossTop, kLinesWidth, kCross, lines, DT_LEFT | DT_TOP);

    const int recentTop = cross.bottom + 30;
    drawLine(dc, kMargin, recentTop, kWidth - 2 * kMargin, 20, frame_.recentCaption, left);
    ::SelectObject(dc, ::GetStockObject(ANSI_FIXED_FONT));
    drawLine(dc, kMargin, recentTop + 22, kWidth - 2 * kMargin, 100, frame_.recentHex, DT_LEFT | DT_TOP);
    ::SelectObject(dc, oldFont);
}

}  // namespace tessaly::shell
