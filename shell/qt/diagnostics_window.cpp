// The diagnostic report's window; see diagnostics_window.h.
#include "shell/qt/diagnostics_window.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/ui_text.h"

namespace tessaly::shell::qt {

namespace {
// Starting size in pixels only: it is applied with resize, so the user can still change it.
constexpr int kWidth = 720;
constexpr int kHeight = 560;
}  // namespace

DiagnosticsWindow::DiagnosticsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Without wrapping, each report line stays on one row so its columns stay aligned; long lines
    // scroll sideways instead.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Columns of the report line up only in a fixed-pitch font.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    copy_ = new QPushButton(this);
    copy_->setObjectName(QStringLiteral("copyButton"));
    connect(copy_, &QPushButton::clicked, this, &DiagnosticsWindow::copyReport);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    // The layout set on the window puts the text above a row whose leading stretch pushes the copy
    // button to the right edge.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);
    // Last, because it writes the caption of copy_, which must exist by then.
    retext();
}

// setPlainText replaces any earlier report rather than appending to it.
void DiagnosticsWindow::setReport(const QString& report) { text_->setPlainText(report); }

QString DiagnosticsWindow::report() const { return text_->toPlainText(); }

void DiagnosticsWindow::retext() {
    setWindowTitle(QString::fromStdWString(uiText(Text::DiagnosticsTitle)));
    copy_->setText(QString::fromStdWString(uiText(Text::ButtonCopy)));
}

// Copies exactly what the view holds, so a replaced report is never copied.
void DiagnosticsWindow::copyReport() { QGuiApplication::clipboard()->setText(report()); }

std::vector<std::string> screenDescriptions() {
    std::vector<std::string> lines;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        // A screen named eDP-1 of 1920x1080 at 0,0 with 96 and 142 dpi and ratio 1.25 gives
        // "eDP-1: 1920x1080 at 0,0, logical 96 dpi, physical 142 dpi, scale 1.25"; the DPIs get no
        // decimals, the scale two.
        const QString line = QStringLiteral("%1: %2x%3 at %4,%5, logical %6 dpi, physical %7 dpi, scale %8")
                                 .arg(screen->name())
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(area.x())
                                 .arg(area.y())
                                 .arg(screen->logicalDotsPerInch(), 0, 'f', 0)
                                 .arg(screen->physicalDotsPerInch(), 0, 'f', 0)
                                 .arg(screen->devicePixelRatio(), 0, 'f', 2);
        // toStdString converts to UTF-8, so non-ASCII screen names survive.
        lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace tessaly::shell::qt
