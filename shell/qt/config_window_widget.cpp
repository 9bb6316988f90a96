// The configuration window's widgets; see config_window_widget.h.
#include "shell/qt/config_window_widget.h"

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

#include "shell/ui_text.h"
#include "shell/window_texts.h"

namespace tessaly::shell::qt {

namespace {

QString qText(Text id) { return QString::fromStdWString(uiText(id)); }

}  // namespace

// The widget seen as just enough of a view for the shell to put its
// captions and layout on it (the full view is QtWindowView).
class ConfigWindowWidget::WidgetCaptions final : public CaptionTarget {
public:
    explicit WidgetCaptions(ConfigWindowWidget& widget) : widget_(widget) {}
    void setControlText(int id, const std::wstring& text) override {
        widget_.setControlText(id, QString::fromStdWString(text));
    }
    int textWidth(const std::wstring& text) const override { return widget_.textWidth(QString::fromStdWString(text)); }
    void placeControl(int id, int x, int y, int width, int height) override {
        if (QWidget* c = widget_.control(id)) c->setGeometry(x, y, width, height);
    }

private:
    ConfigWindowWidget& widget_;
};

ConfigWindowWidget::ConfigWindowWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tessaly"));
    setFixedSize(kClientWidth, kClientHeight);

    // Created in this order so that the group boxes lie below the controls
    // drawn over them (they frame them, they are not their parents). Texts
    // come from the shell's table; places from the layout for its words.
    addLabel(IDC_CONNECTION_TYPE_LABEL);
    addCombo(IDC_CONNECTION_TYPE, {qText(Text::ConnectionSerial), qText(Text::ConnectionUdp)}, 0);
    addLabel(IDC_DEVICE_NAME_LABEL);
    addEdit(IDC_DEVICE_NAME, QStringLiteral("Corvel"), EditKind::Text);
    addGroup(IDC_SERIAL_GROUP);
    addLabel(IDC_SERIAL_PORT_LABEL);
    addCombo(IDC_SERIAL_PORT, {}, -1);
    addButton(IDC_REFRESH_PORTS);
    addLabel(IDC_BAUD_RATE_LABEL);
    addCombo(IDC_BAUD_RATE,
             {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
              QStringLiteral("57600"), QStringLiteral("115200")},
             5);
    addGroup(IDC_UDP_GROUP);
    addLabel(IDC_UDP_PORT_LABEL);
    addEdit(IDC_UDP_PORT, QStringLiteral("5000"), EditKind::Digits);
    addLabel(IDC_DEVICE_ID_LABEL);
    addEdit(IDC_DEVICE_ID, QStringLiteral("1"), EditKind::Digits);
    addCheck(IDC_INVERT_X);
    addCheck(IDC_INVERT_Y);
    addButton(IDC_ADD_DEVICE);
    addButton(IDC_APPLY_MODIFICATION);
    addButton(IDC_DELETE_DEVICE);
    addButton(IDC_RELOAD_DEVICES);
    createList();
    addButton(IDC_OPEN_MONITOR);
    addButton(IDC_OPEN_DIAGNOSTICS);
    addButton(IDC_SWITCH_LANGUAGE);
    retext();

    // The window starts in serial mode.
    for (int id : {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL}) controls_.value(id)->hide();
}

QWidget* ConfigWindowWidget::control(int id) const { return controls_.value(id, nullptr); }

int ConfigWindowWidget::textWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

void ConfigWindowWidget::setControlText(int id, const QString& text) {
    QWidget* c = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(c))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(c))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(c))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(c))
        group->setTitle(text);
}

void ConfigWindowWidget::retext() {
    WidgetCaptions captions(*this);
    showWindowTexts(captions);
}

QComboBox* ConfigWindowWidget::comboBox(int id) const { return qobject_cast<QComboBox*>(control(id)); }
QLineEdit* ConfigWindowWidget::lineEdit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }
QCheckBox* ConfigWindowWidget::checkBox(int id) const { return qobject_cast<QCheckBox*>(control(id)); }
QPushButton* ConfigWindowWidget::button(int id) const { return qobject_cast<QPushButton*>(control(id)); }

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

QLabel* ConfigWindowWidget::addLabel(int id) {
    auto* label = new QLabel(this);
    // Top-aligned at three pixels below its control, the text sits level
    // with the text of the box beside it.
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    controls_.insert(id, label);
    return label;
}

QComboBox* ConfigWindowWidget::addCombo(int id, const QStringList& items, int selected) {
    auto* combo = new QComboBox(this);
    combo->setEditable(false);
    combo->addItems(items);
    combo->setCurrentIndex(selected);
    combo->setMaxVisibleItems(10);
    // Only a choice made by the user is a selection change; setting the
    // selection from code is not reported (as with CB_SETCURSEL).
    connect(combo, &QComboBox::activated, this, [this, id](int) { emit command(id, CMD_SELCHANGE); });
    controls_.insert(id, combo);
    return combo;
}

QLineEdit* ConfigWindowWidget::addEdit(int id, const QString& text, EditKind kind) {
    auto* edit = new QLineEdit(text, this);
    if (kind == EditKind::Digits) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    controls_.insert(id, edit);
    return edit;
}

QPushButton* ConfigWindowWidget::addButton(int id) {
    auto* button = new QPushButton(this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { emit command(id, CMD_CLICKED); });
    controls_.insert(id, button);
    return button;
}

QCheckBox* ConfigWindowWidget::addCheck(int id) {
    auto* check = new QCheckBox(this);
    controls_.insert(id, check);
    return check;
}

QGroupBox* ConfigWindowWidget::addGroup(int id) {
    auto* group = new QGroupBox(this);
    group->setFocusPolicy(Qt::NoFocus);
    // A frame with its title set into the top line, as a classic group box
    // draws it, so the controls placed over it sit inside the frame.
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 8px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 8px; padding: 0 3px; }"));
    controls_.insert(id, group);
    return group;
}

void ConfigWindowWidget::createList() {
    list_ = new QTableWidget(this);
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
    setListColumns({qText(Text::ColumnName), qText(Text::ColumnType), qText(Text::ColumnConnection),
                    qText(Text::ColumnDeviceId), qText(Text::ColumnStatus)},
                   {103, 62, 124, 62, 62});
    // A double-click on a row opens its monitor, as the monitor button does.
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { emit command(IDC_OPEN_MONITOR, CMD_CLICKED); });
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

}  // namespace tessaly::shell::qt
