// The configuration window's widgets: every control at its fixed place, size,
// text and id, the device list and the serial/UDP group switching.
// Qt and the shell's control ids only; knows nothing of devices, settings or
// the dispatcher. It reports
// what the user did through its signals and is driven by control id.
#pragma once

#include <QHash>
#include <QWidget>

#include "shell/window_view.h"  // the control ids

class QComboBox;
class QLineEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tessaly::qt {


// Client area of the window; the window cannot be resized by the user.
inline constexpr int kClientWidth = 480;
inline constexpr int kClientHeight = 590;

class ConfigWindowWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConfigWindowWidget(QWidget* parent = nullptr);

    // The control with this id, or null for an unknown id.
    QWidget* control(int id) const;

    QComboBox* comboBox(int id) const;
    QLineEdit* lineEdit(int id) const;
    QCheckBox* checkBox(int id) const;
    QPushButton* button(int id) const;
    QTableWidget* deviceList() const { return list_; }

    // Rebuilds the list's columns with these titles and widths.
    void setListColumns(const QStringList& titles, const QList<int>& widths);

    // When set, closing the window asks closeRequested() and is otherwise
    // refused; the owner decides whether to hide or end. Default: set.
    void setInterceptClose(bool on) { interceptClose_ = on; }

signals:
    // A button was clicked (notification 0) or the connection-type box
    // changed its selection (notification 1, as CBN_SELCHANGE).
    void command(int id, int notification);
    // The user changed the selected state of a row of the device list
    // (changes made from code with the widget's signals blocked are silent).
    void rowSelectionChanged(int row, bool nowSelected, bool wasSelected);
    // The title-bar close button.
    void closeRequested();
    // The window moved or changed size while visible.
    void geometryChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* addLabel(const QString& text, int id, QRect rect);
    QComboBox* addCombo(int id, QRect rect, const QStringList& items, int selected);
    QLineEdit* addEdit(int id, const QString& text, QRect rect, bool digitsOnly);
    QPushButton* addButton(int id, const QString& text, QRect rect);
    QCheckBox* addCheck(int id, const QString& text, QRect rect);
    QGroupBox* addGroup(int id, const QString& text, QRect rect);
    void createList();

    QHash<int, QWidget*> controls_;
    QTableWidget* list_ = nullptr;
    bool interceptClose_ = true;
};

}  // namespace tessaly::qt
