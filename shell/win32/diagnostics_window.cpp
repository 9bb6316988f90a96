// The diagnostic report's window on Win32; see diagnostics_window.h.
#include "shell/win32/diagnostics_window.h"

#include <cstring>

#include "shell/ui_text.h"
#include "text/wide_text.h"

namespace tessaly::shell {

namespace {

// Outer size of a new window as given to CreateWindowExW; the margin and button sizes are client
// pixels used by layout.
constexpr int kWidth = 720;
constexpr int kHeight = 560;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;

}  // namespace

// "a\nb" becomes "a\r\nb" while "a\r\nb" stays as it is; the reserve allows about one added
// carriage return per 32 characters.
std::wstring withWindowsLineEnds(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

Win32DiagnosticsWindow::~Win32DiagnosticsWindow() {
    // DestroyWindow sends WM_NCDESTROY, which clears window_; the font is deleted only after the
    // edit that uses it is gone.
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (font_ != nullptr) ::DeleteObject(font_);
}

LRESULT CALLBACK Win32DiagnosticsWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object pointer passed to CreateWindowExW is stored on this first message; messages
    // before it find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32DiagnosticsWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case WM_SIZE:
            // WM_SIZE can arrive while create is still running; layout waits until the edit
            // exists.
            self->layout();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_DIAGNOSTICS_COPY) self->copyToClipboard();
            return 0;
        case WM_CLOSE:
            // Hidden, not destroyed: the next report reuses it.
            ::ShowWindow(window, SW_HIDE);
            return 0;
        // The handle is forgotten so the destructor does not use a destroyed window, and show
        // creates a new one next time.
        case WM_NCDESTROY:
            self->window_ = nullptr;
            break;
        default:
            break;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool Win32DiagnosticsWindow::create(HINSTANCE instance, HWND owner) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // A system colour index plus one stands for that colour's brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kDiagnosticsWindowClass;
    ::RegisterClassExW(&windowClass);  // already registered by an earlier window: fine
    window_ = ::CreateWindowExW(0, kDiagnosticsWindowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                kWidth, kHeight, owner, nullptr, instance, this);
    // On failure text_ and copy_ stay null and show gives up without showing anything.
    if (window_ == nullptr) return false;
    text_ = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, L"Edit", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
        0, 0, 0, 0, window_, reinterpret_cast<HMENU>(IDC_DIAGNOSTICS_TEXT), instance, nullptr);
    copy_ = ::CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                              window_, reinterpret_cast<HMENU>(IDC_DIAGNOSTICS_COPY), instance, nullptr);
    // Columns of the report line up only in a fixed-pitch font.
    font_ = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    // Without the font the edit keeps its default one.
    if (font_ != nullptr) ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    ::SendMessageW(copy_, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // A report of many lines is longer than an edit's default limit.
    ::SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
    // The children were made with zero size, and the WM_SIZE sent during creation came before they
    // existed, so they are placed now.
    layout();
    return true;
}

void Win32DiagnosticsWindow::layout() {
    if (window_ == nullptr || text_ == nullptr) return;
    RECT client{};
    ::GetClientRect(window_, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Room left above the button: with a client 521 pixels high, 521 - 24 - 26 = 471 pixels; a
    // smaller client clamps it to 0.
    const int textHeight = height - 3 * kMargin - kButtonHeight;
    ::MoveWindow(text_, kMargin, kMargin, width - 2 * kMargin, textHeight > 0 ? textHeight : 0, TRUE);
    ::MoveWindow(copy_, width - kMargin - kButtonWidth, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
                 TRUE);
}

void Win32DiagnosticsWindow::retext() {
    // show calls this on every showing, so a language changed while the window was hidden appears
    // the next time.
    if (window_ == nullptr) return;
    ::SetWindowTextW(window_, uiText(Text::DiagnosticsTitle).c_str());
    ::SetWindowTextW(copy_, uiText(Text::ButtonCopy).c_str());
}

void Win32DiagnosticsWindow::show(HINSTANCE instance, HWND owner, const std::string& report) {
    if (window_ == nullptr && !create(instance, owner)) return;
    retext();
    ::SetWindowTextW(text_, withWindowsLineEnds(fromUtf8(report)).c_str());
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
}

void Win32DiagnosticsWindow::copyToClipboard() const {
    // One more character than the text for the terminating null, which CF_UNICODETEXT data needs;
    // the copy below includes it.
    const int length = ::GetWindowTextLengthW(text_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(text_, text.data(), length + 1);
    const std::size_t bytes = (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t);
    // Memory handed to the clipboard must be movable global memory.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return;
    std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
    ::GlobalUnlock(memory);
    // If the clipboard can't be opened the memory was never handed over and is freed here.
    if (!::OpenClipboard(window_)) {
        ::GlobalFree(memory);
        return;
    }
    ::EmptyClipboard();
    // The clipboard owns the memory once it took it.
    if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    ::CloseClipboard();
}

}  // namespace tessaly::shell
