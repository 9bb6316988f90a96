// The program's icon; see app_icon.h.
#include "shell/qt/app_icon.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessaly::shell::qt {

namespace {

// A controller outline with a thumb stick, drawn when no artwork was built in.
QPixmap drawnIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 64-unit square scaled to the pixmap, so at size 16 every coordinate shrinks
    // by four: the 60-unit backdrop becomes 15 pixels and the stick's 6-unit radius 1.5.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(Qt::white);
    QPainterPath body;
    body.addRoundedRect(QRectF(10, 22, 44, 26), 12, 12);
    p.drawPath(body);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawEllipse(QPointF(23, 35), 6, 6);
    p.setBrush(QColor(0xf0, 0x8a, 0x24));
    // Three orange dots in a triangle right of the stick, each with a 2.6-unit radius.
    for (QPointF c : {QPointF(41, 31), QPointF(47, 37), QPointF(41, 43)}) p.drawEllipse(c, 2.6, 2.6);
    return pixmap;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    const QDir dir(QStringLiteral(":/icons"));
    // Each PNG in the :/icons resource folder becomes one size of the icon; with none there, the
    // icon stays null and the drawn sizes follow.
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) icon.addFile(dir.filePath(name));
    if (!icon.isNull()) return icon;
    // Several drawn sizes let QIcon hand the window and the tray the pixmap nearest the size each
    // asks for.
    for (int size : {16, 24, 32, 48, 256}) icon.addPixmap(drawnIcon(size));
    return icon;
}

}  // namespace tessaly::shell::qt
