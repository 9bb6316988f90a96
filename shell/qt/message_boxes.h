// Message boxes with the program's Chinese buttons (是/否, 确定) and icons.
// A box with an owner is modal to it; a box without an owner leaves every
// window usable while it waits, like an unowned system message box. Either
// way the caller waits in a nested event loop, so timers and queued calls go
// on running meanwhile. Qt only; knows nothing of the program's logic.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>

namespace tessaly::shell::qt {

class MessageBoxes {
public:
    enum class Buttons { Ok, YesNo };

    // Shows one box and waits for the answer: QMessageBox::Ok, Yes or No.
    // Once closeAll() has run, answers No (Ok for an Ok box) at once.
    int run(QWidget* owner, const QString& text, const QString& caption, QMessageBox::Icon icon, Buttons buttons);

    // Answers every open box with No (or Ok) and refuses new ones: the
    // program is ending and must not wait for a user.
    void closeAll();

    // How many boxes are open (nested) right now.
    int openCount() const { return static_cast<int>(open_.size()); }

private:
    QList<QPointer<QMessageBox>> open_;
    bool refusing_ = false;
};

}  // namespace tessaly::shell::qt
