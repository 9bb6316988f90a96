// The diagnostic report's window: the report as read-only text and a "复制"
// button that puts all of it on the clipboard, so that a user can paste it
// into a mail. One window, beside the configuration window; showing it again
// replaces the text. Qt only; the report comes from the logic.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace tessaly::shell::qt {

class DiagnosticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsWindow(QWidget* parent = nullptr);

    void setReport(const QString& report);
    QString report() const;
    // The title and the button's caption in the current language.
    void retext();

    QPlainTextEdit* textView() const { return text_; }
    QPushButton* copyButton() const { return copy_; }

    // The whole report to the clipboard.
    void copyReport();

private:
    QPlainTextEdit* text_ = nullptr;
    QPushButton* copy_ = nullptr;
};

// One line per screen: name, size, logical and physical DPI, scale.
std::vector<std::string> screenDescriptions();

}  // namespace tessaly::shell::qt
