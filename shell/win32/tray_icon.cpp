// The tray icon and its popup menu; see tray_icon.h.
#include "shell/win32/tray_icon.h"

#include <shellapi.h>

#include <cwchar>

#include "shell/ui_text.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace {
constexpr UINT kTrayIconId = 1;

template <std::size_t N>
void copyCut(wchar_t (&target)[N], const std::wstring& text) {
    const std::size_t length = text.copy(target, N - 1);
    target[length] = L'\0';
}
}  // namespace

TrayIcon::~TrayIcon() { remove(); }

bool TrayIcon::add(HWND owner, HICON icon) {
    data_ = {};
    data_.cbSize = sizeof data_;
    data_.hWnd = owner;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = WM_TRAYICON;
    data_.hIcon = icon;
    copyCut(data_.szTip, uiText(Text::TrayTooltip));
    makeMenu();
    added_ = ::Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return added_;
}

bool TrayIcon::addAgain() {
    if (data_.hWnd == nullptr) return false;
    // After Explorer restarted the old icon is gone: add, not modify.
    added_ = ::Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return added_;
}

void TrayIcon::makeMenu() {
    if (menu_ != nullptr) ::DestroyMenu(menu_);
    menu_ = ::CreatePopupMenu();
    if (menu_ == nullptr) return;
    ::AppendMenuW(menu_, MF_STRING, IDM_TRAY_OPEN, uiText(Text::TrayOpen).c_str());
    ::AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu_, MF_STRING, IDM_TRAY_EXIT, uiText(Text::TrayExit).c_str());
    // After the two items of old, so that they stay where users find them.
    ::AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu_, MF_STRING, IDM_TRAY_LANGUAGE, uiText(Text::TrayLanguage).c_str());
    ::AppendMenuW(menu_, MF_STRING, IDM_TRAY_DIAGNOSTICS, uiText(Text::TrayDiagnostics).c_str());
}

void TrayIcon::retext() {
    makeMenu();
    if (!added_) return;
    copyCut(data_.szTip, uiText(Text::TrayTooltip));
    NOTIFYICONDATAW tip = data_;
    tip.uFlags = NIF_TIP;
    ::Shell_NotifyIconW(NIM_MODIFY, &tip);
}

void TrayIcon::showMenu() {
    if (menu_ == nullptr) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the user clicks
    // elsewhere; the null message afterwards lets it close properly.
    ::SetForegroundWindow(data_.hWnd);
    ::TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, data_.hWnd, nullptr);
    ::PostMessageW(data_.hWnd, WM_NULL, 0, 0);
}

void TrayIcon::showBalloon(const std::wstring& title, const std::wstring& text) {
    if (!added_) return;
    NOTIFYICONDATAW balloon = data_;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    copyCut(balloon.szInfoTitle, title);
    copyCut(balloon.szInfo, text);
    ::Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

void TrayIcon::remove() {
    if (added_) ::Shell_NotifyIconW(NIM_DELETE, &data_);
    added_ = false;
    if (menu_ != nullptr) ::DestroyMenu(menu_);
    menu_ = nullptr;
}

}  // namespace tessaly::shell
