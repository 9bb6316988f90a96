// The configuration window's widgets; see config_window_widget.h.
#include "config_window_widget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

namespace tessaly::qt {

namespace {

// Combo boxes are placed by the height of their closed part; the list that
// drops down sizes itself.
constexpr int kRowHeight = 24;

}  // namespace

ConfigWindowWidget::ConfigWindowWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tessaly"));
    setFixedSize(kClientWidth, kClientHeight);

    // Created in this order so that the group boxes lie below the controls
    // drawn over them (they frame them, they are not their parents).
    addLabel(QStringLiteral("连接类型:"), 0, {25, 23, 80, 24});
    addCombo(IDC_CONNECTION_TYPE, {115, 20, 325, kRowHeight},
             {QStringLiteral("串口"), QStringLiteral("UDP")}, 0);
    addLabel(QStringLiteral("设备名称:"), 0, {25, 58, 80, 24});
    addEdit(IDC_DEVICE_NAME, QStringLiteral("Corvel"), {115, 55, 325, 24}, false);
    addGroup(IDC_SERIAL_GROUP, QStringLiteral("串口设置"), {25, 90, 415, 100});
    addLabel(QStringLiteral("串口号:"), IDC_SERIAL_PORT_LABEL, {35, 123, 70, 24});
    addCombo(IDC_SERIAL_PORT, {115, 120, 245, kRowHeight}, {}, -1);
    addButton(IDC_REFRESH_PORTS, QStringLiteral("刷新"), {365, 120, 70, 24});
    addLabel(QStringLiteral("波特率:"), IDC_BAUD_RATE_LABEL, {35, 158, 70, 24});
    addCombo(IDC_BAUD_RATE, {115, 155, 325, kRowHeight},
             {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
              QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")},
             5);
    addGroup(IDC_UDP_GROUP, QStringLiteral("UDP设置"), {25, 90, 415, 100});
    addLabel(QStringLiteral("端口:"), IDC_UDP_PORT_LABEL, {35, 123, 70, 24});
    addEdit(IDC_UDP_PORT, QStringLiteral("5000"), {115, 120, 325, 24}, true);
    addLabel(QStringLiteral("设备ID:"), 0, {25, 203, 80, 24});
    addEdit(IDC_DEVICE_ID, QStringLiteral("1"), {115, 200, 325, 24}, true);
    addCheck(IDC_INVERT_X, QStringLiteral("反转X轴"), {115, 235, 152, 24});
    addCheck(IDC_INVERT_Y, QStringLiteral("反转Y轴"), {277, 235, 162, 24});
    addButton(IDC_ADD_DEVICE, QStringLiteral("添加设备"), {54, 280, 80, 28});
    addButton(IDC_APPLY_MODIFICATION, QStringLiteral("应用修改"), {146, 280, 80, 28});
    addButton(IDC_DELETE_DEVICE, QStringLiteral("删除设备"), {238, 280, 80, 28});
    addButton(IDC_RELOAD_DEVICES, QStringLiteral("重新加载"), {330, 280, 80, 28});
    createList();

    // The window starts in serial mode.
    for (int id : {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL}) controls_.value(id)->hide();
}

QWidget* ConfigWindowWidget::control(int id) const { return controls_.value(id, nullptr); }

QComboBox* ConfigWindowWidget::comboBox(int id) const {
    return qobject_cast<QComboBox*>(control(id));
}
QLineEdit* ConfigWindowWidget::lineEdit(int id) const {
    return qobject_cast<QLineEdit*>(control(id));
}
QCheckBox* ConfigWindowWidget::checkBox(int id) const {
    return qobject_cast<QCheckBox*>(control(id));
}
QPushButton* ConfigWindowWidget::button(int id) const {
    return qobject_cast<QPushButton*>(control(id));
}

void ConfigWindowWidget::setListColumns(const QStringList& titles, const QList<int>& widths) {
    list_->clearContents();
    list_->setRowCount(0);
    list_->setColumnCount(static_cast<int>(titles.size()));
    for (int i = 0; i < titles.size(); ++i) {
        auto* header = new QTableWidgetItem(titles[i]);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list_->setHorizontalHeaderItem(i, header);
        if (i < widths.size()) list_->setColumnWidth(i, widths[i]);
    }
}

QLabel* ConfigWindowWidget::addLabel(const QString& text, int id, QRect rect) {
    auto* label = new QLabel(text, this);
    // Top-aligned at three pixels below its control, the text sits level
    // with the text of the box beside it.
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setGeometry(rect);
    if (id != 0) controls_.insert(id, label);
    return label;
}

QComboBox* ConfigWindowWidget::addCombo(int id, QRect rect, const QStringList& items,
                                        int selected) {
    auto* combo = new QComboBox(this);
    combo->setEditable(false);
    combo->addItems(items);
    combo->setCurrentIndex(selected);
    combo->setGeometry(rect);
    combo->setMaxVisibleItems(10);
    // Only a choice made by the user is a selection change; setting the
    // selection from code is not reported (as with CB_SETCURSEL).
    connect(combo, &QComboBox::activated, this,
            [this, id](int) { emit command(id, CMD_SELCHANGE); });
    controls_.insert(id, combo);
    return combo;
}

QLineEdit* ConfigWindowWidget::addEdit(int id, const QString& text, QRect rect,
                                       bool digitsOnly) {
    auto* edit = new QLineEdit(text, this);
    edit->setGeometry(rect);
    if (digitsOnly) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    controls_.insert(id, edit);
    return edit;
}

QPushButton* ConfigWindowWidget::addButton(int id, const QString& text, QRect rect) {
    auto* button = new QPushButton(text, this);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { emit command(id, CMD_CLICKED); });
    controls_.insert(id, button);
    return button;
}

QCheckBox* ConfigWindowWidget::addCheck(int id, const QString& text, QRect rect) {
    auto* check = new QCheckBox(text, this);
    check->setGeometry(rect);
    controls_.insert(id, check);
    return check;
}

QGroupBox* ConfigWindowWidget::addGroup(int id, const QString& text, QRect rect) {
    auto* group = new QGroupBox(text, this);
    group->setGeometry(rect);
    group->setFocusPolicy(Qt::NoFocus);
    // A frame with its title set into the top line, as a classic group box
    // draws it, so the controls placed over it sit inside the frame.
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0 3px; }"));
    controls_.insert(id, group);
    return group;
}

void ConfigWindowWidget::createList() {
    list_ = new QTableWidget(this);
    list_->setGeometry(25, 323, 415, 200);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setCornerButtonEnabled(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setSectionsClickable(false);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setListColumns({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("连接信息"),
                    QStringLiteral("设备ID"), QStringLiteral("状态")},
                   {103, 62, 124, 62, 62});
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Old row first, then the new one, as a list view reports them.
                for (const QModelIndex& index : deselected.indexes())
                    if (index.column() == 0) emit rowSelectionChanged(index.row(), false, true);
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0) emit rowSelectionChanged(index.row(), true, false);
            });
    controls_.insert(IDC_DEVICE_LIST, list_);
}

void ConfigWindowWidget::closeEvent(QCloseEvent* event) {
    if (!interceptClose_) {
        event->accept();
        return;
    }
    // The owner hides or ends the window; Qt must not close it on its own.
    event->ignore();
    emit closeRequested();
}

void ConfigWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) emit geometryChanged();
}

void ConfigWindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) emit geometryChanged();
}

}  // namespace tessaly::qt
