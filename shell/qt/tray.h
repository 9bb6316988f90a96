// The notification-area icon: tooltip "Tessaly", a menu with "打开设置", a
// separator and "退出程序", then a separator, the language item
// ("English" / "中文") and the diagnostic report item ("诊断信息"), texts from the shell's table; a double-click opens
// the window. Reports what
// the user chose through signals. Qt only; knows nothing of the logic.
#pragma once

#include <QIcon>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tessaly::shell::qt {

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const QIcon& icon, QObject* parent = nullptr);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // True when the desktop has a notification area to hold the icon.
    static bool hostAvailable();

    // Adds the icon; false when it could not be shown.
    bool add();
    // Removes the icon if it was added.
    void remove();
    bool added() const { return added_; }

    QMenu* menu() const { return menu_; }
    // The menu's texts again, in the current language.
    void retext();

    // A balloon from the icon (nothing when the icon is not added).
    void showMessage(const QString& title, const QString& text);

signals:
    void openRequested();  // the menu's "打开设置"
    void doubleClicked();
    void exitRequested();
    void languageRequested();     // the language item
    void diagnosticsRequested();  // the diagnostic report item

private:
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* exit_ = nullptr;
    QAction* language_ = nullptr;
    QAction* diagnostics_ = nullptr;
    bool added_ = false;
};

}  // namespace tessaly::shell::qt
