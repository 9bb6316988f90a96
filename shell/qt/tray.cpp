// The notification-area icon; see tray.h.
#include "tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tessaly::qt {

Tray::Tray(const QIcon& icon, QObject* parent) : QObject(parent) {
    icon_ = new QSystemTrayIcon(icon, this);
    icon_->setToolTip(QStringLiteral("Tessaly"));

    menu_ = new QMenu();
    menu_->addAction(QStringLiteral("打开设置"), this, &Tray::openRequested);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("退出程序"), this, &Tray::exitRequested);
    icon_->setContextMenu(menu_);

    // A single left click does nothing; the menu follows the right button.
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
            });
}

Tray::~Tray() {
    remove();
    delete menu_;
}

bool Tray::hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool Tray::add() {
    if (!hostAvailable()) return false;
    icon_->show();
    added_ = icon_->isVisible();
    return added_;
}

void Tray::showMessage(const QString& title, const QString& text) {
    if (!added_) return;
    lastMessage_ = title + QStringLiteral(": ") + text;
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void Tray::remove() {
    if (added_) icon_->hide();
    added_ = false;
}

}  // namespace tessaly::qt
