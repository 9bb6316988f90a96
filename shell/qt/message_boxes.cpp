// Message boxes; see message_boxes.h.
#include "shell/qt/message_boxes.h"

#include <QAbstractButton>
#include <QEventLoop>

#include "shell/ui_text.h"

namespace tessaly::shell::qt {

// Returns fallback at once while refusing_ is set; otherwise builds the box on the stack, waits in
// a nested loop, and records it in open_ meanwhile so that closeAll() can reach it.
int MessageBoxes::run(QWidget* owner, const QString& text, const QString& caption, QMessageBox::Icon icon,
                      Buttons buttons) {
    // An Escape press, closeAll() or an unexpected result all end up as this answer: No for a
    // Yes/No box, Ok otherwise.
    const int fallback = buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    if (refusing_) return fallback;

    QMessageBox box(icon, caption, text, QMessageBox::NoButton, owner);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QString::fromStdWString(uiText(Text::BoxYes)));
        box.button(QMessageBox::No)->setText(QString::fromStdWString(uiText(Text::BoxNo)));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QString::fromStdWString(uiText(Text::BoxOk)));
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }

    // open_ holds a QPointer, so closeAll() finds null rather than a dangling box if it runs after
    // this frame is gone.
    open_.append(&box);
    int answer = fallback;
    if (owner != nullptr) {
        box.setWindowModality(Qt::WindowModal);
        answer = box.exec();
    } else {
        // A notice nobody asked for: on top of the configuration window,
        // never stacked under it where the user cannot see it.
        box.setWindowModality(Qt::NonModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QEventLoop loop;
        // done(), whether from a button or from closeAll(), emits finished and ends this wait.
        QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
        box.show();
        box.raise();
        box.activateWindow();
        loop.exec();
        answer = box.result();
    }
    open_.removeAll(&box);
    // Callers only ever see Yes, No or Ok.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No && answer != QMessageBox::Ok) answer = fallback;
    return answer;
}

void MessageBoxes::closeAll() {
    // Set first, so a box that a caller opens while these loops unwind returns at once.
    refusing_ = true;
    // Innermost first, so each nested loop unwinds in order.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (QMessageBox* box = *it) {
            // Only a Yes/No box has a No button; an Ok box returns null here.
            const bool yesNo = box->button(QMessageBox::No) != nullptr;
            box->done(yesNo ? QMessageBox::No : QMessageBox::Ok);
        }
    }
}

}  // namespace tessaly::shell::qt
