// The live monitor window on Qt; see monitor_window.h.
#include "shell/qt/monitor_window.h"
#include "shell/monitor_layout.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace tessaly::shell::qt {

namespace {

using namespace monitor_layout;
constexpr int kWidth = kClientWidth;
constexpr int kHeight = kClientHeight;

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// What each shaping field takes: the centre trims a leading minus as well.
QString fieldPattern(int id) {
    // Both patterns accept an empty field, since every part is optional.
    return id == IDC_CENTER_X || id == IDC_CENTER_Y ? QStringLiteral("-?[0-9]*") : QStringLiteral("[0-9]*");
}

}  // namespace

// CustomizeWindowHint keeps only the listed decorations: a title, a system menu and a close
// button.
MonitorWindow::MonitorWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    // The size is fixed because every child is placed at absolute coordinates from monitor_layout.
    setFixedSize(kWidth, kHeight);
    lines_ = new QLabel(this);
    lines_->setGeometry(kLinesLeft, kCrossTop, kLinesWidth, kCross);
    lines_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    recentCaption_ = new QLabel(this);
    recentCaption_->setGeometry(kMargin, kCrossTop + kCross + 30, kWidth - 2 * kMargin, 20);
    recent_ = new QPlainTextEdit(this);
    recent_->setReadOnly(true);
    // A fixed-width font keeps the hexadecimal columns aligned from line to line.
    recent_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The height fills the space from the text's top down to the bottom margin.
    recent_->setGeometry(kMargin, kCrossTop + kCross + 52, kWidth - 2 * kMargin,
                         kHeight - (kCrossTop + kCross + 52) - kMargin);
    createShapingControls();
}

void MonitorWindow::createShapingControls() {
    // In the order of the places, so that Tab walks them row by row.
    for (const ControlPlace& place : kShapingPlaces) {
        QWidget* control = nullptr;
        if (place.id == IDC_MONITOR_APPLY || place.id == IDC_MONITOR_CANCEL) {
            auto* button = new QPushButton(this);
            connect(button, &QPushButton::clicked, this, [this, id = place.id] { emit command(id); });
            control = button;
        } else if (place.id >= IDC_DEAD_ZONE_X && place.id <= IDC_INPUT_TIMEOUT) {
            auto* edit = new QLineEdit(QStringLiteral("0"), this);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(fieldPattern(place.id)), edit));
            control = edit;
        } else {
            auto* label = new QLabel(this);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            control = label;
        }
        control->setGeometry(place.x, place.y, place.width, place.height);
        // A repeated id replaces the earlier entry, and control() then finds only the last widget
        // with that id.
        controls_.insert(place.id, control);
    }
}

// Returns null for an id that no shaping place created.
QWidget* MonitorWindow::control(int id) const { return controls_.value(id, nullptr); }

// Lamps step right by one lamp plus a gap, so key 2 starts at kMargin + 2 * (kLamp + kLampGap).
QRect MonitorWindow::lampRect(int key) const { return {kMargin + key * (kLamp + kLampGap), kLampTop, kLamp, kLamp}; }

QRect MonitorWindow::crossRect() const { return {kMargin, kCrossTop, kCross, kCross}; }

QPoint MonitorWindow::dotCentre() const {
    const QRect r = crossRect();
    const int x = std::clamp(frame_.x, -kAxisLimit, kAxisLimit);
    const int y = std::clamp(frame_.y, -kAxisLimit, kAxisLimit);
    // The offset is scaled from the axis range to half the cross. For example, with a limit of
    // 1000 and a cross 200 wide, x = 500 gives 500 * 100 / 1000 = 50 px right of centre. Clamping
    // keeps the dot inside the cross.
    return {r.center().x() + x * (r.width() / 2) / kAxisLimit, r.center().y() + y * (r.height() / 2) / kAxisLimit};
}

void MonitorWindow::setFrame(const MonitorFrame& frame) {
    // An unchanged frame does no work, so the labels and the text box are not reset.
    if (frame == frame_) return;
    frame_ = frame;
    setWindowTitle(q(frame.title));
    QStringList lines;
    for (const std::wstring& line : frame.lines) lines << q(line);
    lines_->setText(lines.join(QLatin1Char('\n')));
    recentCaption_->setText(q(frame.recentCaption));
    // Replacing the text resets the reader's scroll position and selection, so it is replaced only
    // when it differs.
    if (recent_->toPlainText() != q(frame.recentHex)) recent_->setPlainText(q(frame.recentHex));
    // The lamps, the cross and the dot are painted from frame_, so they need a repaint.
    update();
}

void MonitorWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawText(QRect(kMargin, 10, kWidth - 2 * kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     q(frame_.keysCaption));
    for (int key = 0; key < 6; ++key) {
        const QRect lamp = lampRect(key);
        // Key states count only while running; otherwise every lamp is drawn unlit.
        const bool lit = frame_.running && frame_.keys[static_cast<std::size_t>(key)];
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(lit ? QColor(40, 200, 60) : palette().color(QPalette::Mid));
        painter.drawEllipse(lamp);
        // The number sits just under its lamp, shown 1 to 6 for keys 0 to 5.
        painter.drawText(lamp.adjusted(0, kLamp, 0, kLamp + 4), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(key + 1));
    }
    painter.drawText(QRect(kMargin, kCrossTop - 22, kWidth - 2 * kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     q(frame_.axesCaption));
    const QRect cross = crossRect();
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(cross);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(cross.center().x(), cross.top(), cross.center().x(), cross.bottom());
    painter.drawLine(cross.left(), cross.center().y(), cross.right(), cross.center().y());
    // The dot is drawn only while running; when stopped, only the empty cross shows.
    if (frame_.running) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 50, 40));
        painter.drawEllipse(dotCentre(), 5, 5);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(kMargin, cross.bottom() + 4, kLinesLeft + kLinesWidth - kMargin, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, q(frame_.axesText));
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The view connects this signal to the logic. closeMonitor() disconnects it first, so a close
    // started by the logic is not reported back.
    emit closedByUser();
}

}  // namespace tessaly::shell::qt
