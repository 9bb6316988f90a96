// The notification-area icon of tessaly (tooltip "Tessaly", icon id 1,
// callback WM_TRAYICON to the configuration window) and its popup menu
// ("打开设置", separator, "退出程序", separator, the language item, the
// diagnostic report's item "诊断信息"), texts
// from the shell's table, and its balloon notifications.
// User-interface thread only.
#pragma once

#include <windows.h>

#include <string>

namespace tessaly::shell {

class TrayIcon {
public:
    TrayIcon() = default;
    ~TrayIcon();  // removes the icon and destroys the menu
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Makes the menu (an icon without a menu when that fails) and adds the
    // icon, owned by this window. False when the icon cannot be added.
    bool add(HWND owner, HICON icon);  // may be called again after a failure
    // Adds the icon given to add() once more (Explorer restarted and lost
    // it). False when the shell refuses or add() never ran.
    bool addAgain();
    bool added() const { return added_; }

    // The right-click menu at the cursor; the choice arrives at the owner as
    // WM_COMMAND IDM_TRAY_OPEN, IDM_TRAY_EXIT, IDM_TRAY_LANGUAGE or
    // IDM_TRAY_DIAGNOSTICS. Nothing
    // without a menu.
    void showMenu();

    // A balloon from the icon (title and text cut to what the shell takes);
    // nothing while the icon is not added.
    void showBalloon(const std::wstring& title, const std::wstring& text);

    // The tooltip and menu again, in the current language.
    void retext();

    // Removes the icon and destroys the menu (program exit); safe to repeat.
    void remove();

private:
    void makeMenu();

    NOTIFYICONDATAW data_{};
    HMENU menu_ = nullptr;
    bool added_ = false;
};

}  // namespace tessaly::shell
