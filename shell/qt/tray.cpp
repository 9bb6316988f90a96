// The notification-area icon; see tray.h.
#include "shell/qt/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/ui_text.h"

namespace tessaly::shell::qt {

// The icon is a child of this object, while the menu gets no parent and is deleted in the
// destructor. Each action emits its signal directly when triggered. The actions start with empty
// texts that retext() fills at the end.
Tray::Tray(const QIcon& icon, QObject* parent) : QObject(parent) {
    icon_ = new QSystemTrayIcon(icon, this);
    menu_ = new QMenu();
    open_ = menu_->addAction(QString(), this, &Tray::openRequested);
    menu_->addSeparator();
    exit_ = menu_->addAction(QString(), this, &Tray::exitRequested);
    // After the two items of old, so that they stay where users find them.
    menu_->addSeparator();
    language_ = menu_->addAction(QString(), this, &Tray::languageRequested);
    diagnostics_ = menu_->addAction(QString(), this, &Tray::diagnosticsRequested);
    icon_->setContextMenu(menu_);
    // The texts are set once here and again whenever the language changes.
    retext();

    // A single left click does nothing; the menu follows the right button.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only DoubleClick is turned into a signal; a single click and every other reason are
        // ignored.
        if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
    });
}

// The menu has no parent, so it is freed here by hand. The icon is freed with this object's
// children after the destructor body runs.
Tray::~Tray() {
    remove();
    delete menu_;
}

void Tray::retext() {
    icon_->setToolTip(QString::fromStdWString(uiText(Text::TrayTooltip)));
    open_->setText(QString::fromStdWString(uiText(Text::TrayOpen)));
    exit_->setText(QString::fromStdWString(uiText(Text::TrayExit)));
    language_->setText(QString::fromStdWString(uiText(Text::TrayLanguage)));
    diagnostics_->setText(QString::fromStdWString(uiText(Text::TrayDiagnostics)));
}

bool Tray::hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool Tray::add() {
    if (!hostAvailable()) return false;
    icon_->show();
    // added_ follows what Qt reports as visible rather than the call to show(), so showMessage()
    // and remove() act only when the icon really appeared.
    added_ = icon_->isVisible();
    return added_;
}

void Tray::showMessage(const QString& title, const QString& text) {
    if (!added_) return;
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void Tray::remove() {
    // added_ is cleared even when the icon was never shown, so calling this twice is harmless.
    if (added_) icon_->hide();
    added_ = false;
}

}  // namespace tessaly::shell::qt
