// The configuration window on Qt Widgets; see qt_window_view.h.
#include "shell/qt/qt_window_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include "shell/config_window.h"
#include "shell/debug_output.h"

namespace tessaly::shell::qt {

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// The logic and the settings file speak of the outer size of a Win32 window
// (at least kWindowWidth x kWindowHeight, form_layout.h); its frame at 96 dpi
// on Windows 10 takes these, so the client area here matches what the Win32
// window has inside.
constexpr int kWin32FrameWidth = 16;
constexpr int kWin32FrameHeight = 39;
std::wstring w(const QString& text) { return text.toStdWString(); }

QMessageBox::Icon boxIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// How long to wait for nested box loops to unwind before trying the exit again.
constexpr int kExitRetryMs = 20;

}  // namespace

QtWindowView::QtWindowView(ConfigWindow& logic, QObject* parent) : QObject(parent), logic_(logic) {}

QtWindowView::~QtWindowView() {
    // The logic may outlive its view (an open live monitor stops its timer
    // when the logic goes): it must not reach a view that is gone.
    if (logic_.view() == this) logic_.attachView(nullptr);
    delete widget_.data();
    delete dying_.data();  // destroyed, but no event loop ran to delete it
}

void QtWindowView::create(const QIcon& icon) {
    auto* widget = new ConfigWindowWidget();
    widget_ = widget;
    widget->setWindowIcon(icon);
    connect(widget, &ConfigWindowWidget::command, this,
            [this](int id, int notification) { logic_.onCommand(id, notification); });
    connect(widget, &ConfigWindowWidget::rowSelectionChanged, this,
            [this](int row, bool now, bool was) { logic_.onListSelectionChanged(row, now, was); });
    connect(widget, &ConfigWindowWidget::closeRequested, this, &QtWindowView::onWidgetClose);
    connect(widget, &ConfigWindowWidget::geometryChanged, this, [this] { logic_.onMoveOrSize(); });

    logic_.attachView(this);
    logic_.onCreate();
}

void QtWindowView::onWidgetClose() {
    if (closingExits_)
        requestExit();
    else
        logic_.onClose();
}

void QtWindowView::requestExit() {
    if (exitDone_) return;
    exitRequested_ = true;
    boxes_.closeAll();
    QTimer::singleShot(0, this, &QtWindowView::finishExit);
}

void QtWindowView::finishExit() {
    if (exitDone_) return;
    // Each open box still has its nested loop on the stack; the operation
    // that asked must finish before the window may go.
    if (boxes_.openCount() > 0) {
        QTimer::singleShot(kExitRetryMs, this, &QtWindowView::finishExit);
        return;
    }
    exitDone_ = true;
    if (widget_) logic_.onCommand(static_cast<int>(IDM_TRAY_EXIT), CMD_CLICKED);
    // The exit command destroys the window, which ends the loop; should it
    // not have, end it anyway: an exit request must never be lost.
    if (widget_) destroyWindow();
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void QtWindowView::bringUpForOtherStart() {
    debugOutput(L"另一个实例请求显示窗口");
    if (!widget_ || !widget_->isVisible()) return;
    if (widget_->isMinimized()) widget_->showNormal();
    widget_->raise();
    widget_->activateWindow();
}

void QtWindowView::trayOpen() {
    if (widget_) logic_.onCommand(static_cast<int>(IDM_TRAY_OPEN), CMD_CLICKED);
}

void QtWindowView::trayLanguage() {
    if (widget_) logic_.onCommand(static_cast<int>(IDM_TRAY_LANGUAGE), CMD_CLICKED);
}

void QtWindowView::trayDiagnostics() {
    if (widget_) logic_.onCommand(static_cast<int>(IDM_TRAY_DIAGNOSTICS), CMD_CLICKED);
}

void QtWindowView::trayDoubleClick() {
    if (widget_) logic_.onTrayIcon(TrayEvent::DoubleClick);
}

// ---- WindowView ----

BoxAnswer QtWindowView::messageBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                                   BoxButtons buttons, BoxOwner owner) {
    QWidget* parent = owner == BoxOwner::ConfigWindow ? widget_.data() : nullptr;
    const int answer =
        boxes_.run(parent, q(text), q(caption), boxIcon(icon),
                   buttons == BoxButtons::YesNo ? MessageBoxes::Buttons::YesNo : MessageBoxes::Buttons::Ok);
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void QtWindowView::setControlText(int id, const std::wstring& text) {
    if (!isMonitorControl(id)) {
        if (widget_) widget_->setControlText(id, q(text));
        return;
    }
    QWidget* c = monitor_ ? monitor_->control(id) : nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(c))
        edit->setText(q(text));
    else if (auto* label = qobject_cast<QLabel*>(c))
        label->setText(q(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(c))
        button->setText(q(text));
}

int QtWindowView::textWidth(const std::wstring& text) const { return widget_ ? widget_->textWidth(q(text)) : 0; }

void QtWindowView::placeControl(int id, int x, int y, int width, int height) {
    if (!widget_) return;
    if (QWidget* c = widget_->control(id)) c->setGeometry(x, y, width, height);
}

void QtWindowView::showMonitor() {
    if (!widget_) return;
    if (!monitor_) {
        monitor_ = new MonitorWindow(widget_);
        monitor_->setAttribute(Qt::WA_DeleteOnClose);
        connect(monitor_, &MonitorWindow::closedByUser, this,
                [this] { logic_.onCommand(IDC_MONITOR_CLOSED, CMD_CLICKED); });
        connect(monitor_, &MonitorWindow::command, this, [this](int id) { logic_.onCommand(id, CMD_CLICKED); });
    }
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

void QtWindowView::closeMonitor() {
    if (!monitor_) return;
    // Closed by the logic: no report back.
    monitor_->disconnect(this);
    monitor_->close();
}

bool QtWindowView::isMonitorShown() const { return monitor_ && monitor_->isVisible(); }

void QtWindowView::setMonitorFrame(const MonitorFrame& frame) {
    if (monitor_) monitor_->setFrame(frame);
}

void QtWindowView::showDiagnostics(const std::string& report) {
    if (!widget_) return;
    // Its own top-level window, so that it opens from the tray while the
    // configuration window stays hidden.
    if (!diagnostics_) diagnostics_ = new DiagnosticsWindow(widget_);
    diagnostics_->setReport(QString::fromStdString(report));
    diagnostics_->show();
    diagnostics_->raise();
    diagnostics_->activateWindow();
}

std::vector<std::string> QtWindowView::monitorDescriptions() const { return screenDescriptions(); }

void QtWindowView::languageChanged() {
    if (tray_) tray_->retext();
    if (diagnostics_) diagnostics_->retext();
}

std::wstring QtWindowView::controlText(int id) const {
    if (!widget_) return {};
    QWidget* c = isMonitorControl(id) ? (monitor_ ? monitor_->control(id) : nullptr) : widget_->control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(c)) return w(edit->text());
    if (auto* label = qobject_cast<QLabel*>(c)) return w(label->text());
    if (auto* group = qobject_cast<QGroupBox*>(c)) return w(group->title());
    if (auto* button = qobject_cast<QAbstractButton*>(c)) return w(button->text());
    if (auto* combo = qobject_cast<QComboBox*>(c)) return w(combo->currentText());
    return {};
}

void QtWindowView::clearComboItems(int id) {
    if (QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr) combo->clear();
}

void QtWindowView::addComboItem(int id, const std::wstring& text) {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    if (combo == nullptr) return;
    const int selection = combo->currentIndex();
    combo->addItem(q(text));
    // Adding an item never selects it; only an explicit selection does.
    if (combo->currentIndex() != selection) combo->setCurrentIndex(selection);
}

int QtWindowView::comboItemCount(int id) const {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    return combo != nullptr ? combo->count() : 0;
}

std::wstring QtWindowView::comboItemText(int id, int index) const {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    if (combo == nullptr || index < 0 || index >= combo->count()) return {};
    return w(combo->itemText(index));
}

void QtWindowView::removeComboItem(int id, int index) {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    if (combo == nullptr || index < 0 || index >= combo->count()) return;
    const int selection = combo->currentIndex();
    combo->removeItem(index);
    // Removing the selected item leaves no selection (no neighbour is picked);
    // a selection after it moves up with its item.
    if (selection == index)
        combo->setCurrentIndex(-1);
    else if (selection > index)
        combo->setCurrentIndex(selection - 1);
}

int QtWindowView::comboSelection(int id) const {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    return combo != nullptr ? combo->currentIndex() : -1;
}

void QtWindowView::setComboSelection(int id, int index) {
    QComboBox* combo = widget_ ? widget_->comboBox(id) : nullptr;
    if (combo == nullptr) return;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

bool QtWindowView::isChecked(int id) const {
    QCheckBox* check = widget_ ? widget_->checkBox(id) : nullptr;
    return check != nullptr && check->isChecked();
}

void QtWindowView::setChecked(int id, bool checked) {
    if (QCheckBox* check = widget_ ? widget_->checkBox(id) : nullptr) check->setChecked(checked);
}

void QtWindowView::setControlVisible(int id, bool visible) {
    if (QWidget* c = widget_ ? widget_->control(id) : nullptr) c->setVisible(visible);
}

bool QtWindowView::isControlVisible(int id) const {
    // The control's own visibility, whether or not the window is shown.
    QWidget* c = widget_ ? widget_->control(id) : nullptr;
    return c != nullptr && !c->isHidden();
}

void QtWindowView::clearDeviceRows() {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_.data());
    widget_->deviceList()->clearSelection();
    widget_->deviceList()->setRowCount(0);
}

void QtWindowView::setDeviceRowNote(int row, const std::wstring& note) {
    if (!widget_) return;
    QTableWidget* list = widget_->deviceList();
    if (QTableWidgetItem* status = list->item(row, 4)) status->setToolTip(q(note));
}

void QtWindowView::addDeviceRow(const DeviceRow& cells) {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_.data());
    QTableWidget* list = widget_->deviceList();
    const int row = list->rowCount();
    list->insertRow(row);
    for (int column = 0; column < static_cast<int>(cells.size()) && column < list->columnCount(); ++column) {
        auto* item = new QTableWidgetItem(q(cells[column]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list->setItem(row, column, item);
    }
}

int QtWindowView::deviceRowCount() const { return widget_ ? widget_->deviceList()->rowCount() : 0; }

WindowView::DeviceRow QtWindowView::deviceRow(int row) const {
    DeviceRow cells;
    if (!widget_) return cells;
    QTableWidget* list = widget_->deviceList();
    if (row < 0 || row >= list->rowCount()) return cells;
    for (int column = 0; column < static_cast<int>(cells.size()); ++column)
        if (QTableWidgetItem* item = list->item(row, column)) cells[column] = w(item->text());
    return cells;
}

int QtWindowView::selectedDeviceRow() const {
    if (!widget_) return -1;
    const QModelIndexList rows = widget_->deviceList()->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QtWindowView::selectDeviceRow(int row) {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_.data());
    QTableWidget* list = widget_->deviceList();
    if (row < 0 || row >= list->rowCount())
        list->clearSelection();
    else
        list->selectRow(row);
}

int QtWindowView::deviceListColumnCount() const { return widget_ ? widget_->deviceList()->columnCount() : 0; }

void QtWindowView::setDeviceListColumns(const std::vector<ListColumn>& columns) {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_.data());
    QStringList titles;
    QList<int> widths;
    for (const ListColumn& column : columns) {
        titles << q(column.title);
        widths << column.width;
    }
    widget_->setListColumns(titles, widths);
}

void QtWindowView::setTitle(const std::wstring& title) {
    if (widget_) widget_->setWindowTitle(q(title));
}

std::wstring QtWindowView::title() const { return widget_ ? w(widget_->windowTitle()) : L""; }

void QtWindowView::showWindow() {
    if (!widget_) return;
    if (widget_->isMinimized())
        widget_->showNormal();
    else
        widget_->show();
}

void QtWindowView::hideWindow() {
    if (widget_) widget_->hide();
}

void QtWindowView::raiseWindow() {
    if (!widget_) return;
    widget_->raise();
    widget_->activateWindow();
}

bool QtWindowView::isWindowVisible() const { return widget_ && widget_->isVisible(); }

std::optional<ScreenRect> QtWindowView::windowRect() const {
    if (!widget_) return std::nullopt;
    // The same measure that placeWindow applies: the frame's position (as
    // pos() and move() give it) and the client size. Saved and restored this
    // way, the window keeps its size from one start to the next instead of
    // growing by the frame each time.
    const QPoint pos = widget_->pos();
    const QSize size = widget_->size();
    return ScreenRect{pos.x(), pos.y(), pos.x() + size.width() + kWin32FrameWidth,
                      pos.y() + size.height() + kWin32FrameHeight};
}

void QtWindowView::placeWindow(std::optional<int> left, std::optional<int> top, int width, int height) {
    if (!widget_) return;
    widget_->setFixedSize(std::max(width - kWin32FrameWidth, 1), std::max(height - kWin32FrameHeight, 1));
    if (left && top) widget_->move(*left, *top);
}

void QtWindowView::destroyWindow() {
    if (!widget_) return;
    // The logic still sees the window while it saves, as during WM_DESTROY.
    logic_.onDestroy();
    ConfigWindowWidget* widget = widget_.data();
    widget_ = nullptr;
    widget->hide();
    // Later: the call may come from inside one of the widget's own signals.
    dying_ = widget;
    widget->deleteLater();
}

void QtWindowView::postQuit(int exitCode) {
    QMetaObject::invokeMethod(
        qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void QtWindowView::startTimer(unsigned id, unsigned milliseconds) {
    QTimer* timer = timers_.value(id, nullptr);
    if (timer == nullptr) {
        timer = new QTimer(this);
        // The check runs after the slot has returned: Qt does not fire a
        // timer again while its own slot is still running, and the check may
        // open a box (a nested event loop) that must not stop the ticks.
        connect(timer, &QTimer::timeout, this, [this, id] {
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    if (widget_) logic_.onTimer(id);
                },
                Qt::QueuedConnection);
        });
        timers_.insert(id, timer);
    }
    timer->start(static_cast<int>(milliseconds));
}

void QtWindowView::stopTimer(unsigned id) {
    if (QTimer* timer = timers_.value(id, nullptr)) timer->stop();
}

void QtWindowView::showTrayNotification(const std::wstring& title, const std::wstring& text) {
    if (tray_) tray_->showMessage(q(title), q(text));
}

void QtWindowView::postMessage(unsigned message, std::uintptr_t wParam) {
    // Queued into the user-interface thread, in posting order; dropped once
    // the window is gone.
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam] {
            if (widget_) logic_.onPostedMessage(message, wParam);
        },
        Qt::QueuedConnection);
}

}  // namespace tessaly::shell::qt
