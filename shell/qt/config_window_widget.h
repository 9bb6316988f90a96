// The configuration window's widgets: every control with its id, its text
// from the shell's table and its place from the shell's layout for the
// current language, the device list and the serial/UDP group switching.
// Qt and the shell's control ids only; knows nothing of devices, settings or
// the dispatcher. It reports
// what the user did through its signals and is driven by control id.
#pragma once

#include <QHash>
#include <QWidget>

#include "shell/form_layout.h"  // the window's size
#include "shell/window_view.h"  // the control ids

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessaly::shell::qt {

// Client area of the window until the logic places it (then the client area
// of a Win32 window of the placed outer size); the user cannot resize it.
inline constexpr int kClientWidth = kWindowWidth;
inline constexpr int kClientHeight = kWindowHeight;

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

    // Width of a text in the window's font (the layout's measure).
    int textWidth(const QString& text) const;
    // Text of an edit, label, button, check box or group box.
    void setControlText(int id, const QString& text);
    // Every caption and place again, for the current language.
    void retext();

    // Rebuilds the list's columns with these titles and widths.
    void setListColumns(const QStringList& titles, const QList<int>& widths);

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
    class WidgetCaptions;

    QLabel* addLabel(int id);
    QComboBox* addCombo(int id, const QStringList& items, int selected);
    enum class EditKind { Text, Digits };
    QLineEdit* addEdit(int id, const QString& text, EditKind kind);
    QPushButton* addButton(int id);
    QCheckBox* addCheck(int id);
    QGroupBox* addGroup(int id);
    void createList();

    QHash<int, QWidget*> controls_;
    QTableWidget* list_ = nullptr;
};

}  // namespace tessaly::shell::qt
