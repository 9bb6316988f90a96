// The diagnostic report's window on Win32: a top-level window with the
// report in a read-only multi-line edit and a "复制" button that puts the
// whole report on the clipboard as Unicode text. One at a time; showing it
// again replaces the text. User-interface thread only.
#pragma once

#include <windows.h>

#include <string>

namespace tessaly::shell {

// The class name, by which tests find the window.
inline constexpr wchar_t kDiagnosticsWindowClass[] = L"TessalyDiagnosticsWindow";
// The child controls' ids.
inline constexpr int IDC_DIAGNOSTICS_TEXT = 1;
inline constexpr int IDC_DIAGNOSTICS_COPY = 2;

class Win32DiagnosticsWindow {
public:
    Win32DiagnosticsWindow() = default;
    ~Win32DiagnosticsWindow();
    Win32DiagnosticsWindow(const Win32DiagnosticsWindow&) = delete;
    Win32DiagnosticsWindow& operator=(const Win32DiagnosticsWindow&) = delete;

    // Makes the window if needed (owned by owner), fills it with the report
    // (UTF-8, line feeds), shows and raises it.
    void show(HINSTANCE instance, HWND owner, const std::string& report);
    // The title and the button's caption in the current language.
    void retext();
    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool create(HINSTANCE instance, HWND owner);
    void layout();
    void copyToClipboard() const;

    HWND window_ = nullptr;
    HWND text_ = nullptr;
    HWND copy_ = nullptr;
    HFONT font_ = nullptr;
};

// Every line feed as carriage return and line feed (what an edit control
// and the clipboard's text expect).
std::wstring withWindowsLineEnds(const std::wstring& text);

}  // namespace tessaly::shell
