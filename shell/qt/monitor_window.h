// The live monitor window on Qt: the six key lamps, X and Y as a cross with
// a dot, the figures as lines, the shaping fields with their buttons beside
// them and the last bytes as hexadecimal. It draws the frames the shell's
// LiveMonitor hands it, holds the fields (reached by id, as the
// configuration window's controls are) and reports its buttons and a close
// by the user; it knows nothing of devices.
#pragma once

#include <QHash>
#include <QWidget>

#include "shell/monitor_frame.h"

class QLabel;
class QPlainTextEdit;

namespace tessaly::shell::qt {

class MonitorWindow : public QWidget {
    Q_OBJECT
public:
    explicit MonitorWindow(QWidget* parent = nullptr);

    void setFrame(const MonitorFrame& frame);
    const MonitorFrame& frame() const { return frame_; }

    // Places of the drawn parts (client coordinates), for the tests.
    QRect lampRect(int key) const;
    QRect crossRect() const;
    QPoint dotCentre() const;
    // The shaping field, label or button with this id (window_view.h), or null.
    QWidget* control(int id) const;

signals:
    // The user closed the window.
    void closedByUser();
    // The shaping panel's Apply or Cancel button was clicked.
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createShapingControls();

    MonitorFrame frame_;
    QHash<int, QWidget*> controls_;
    QLabel* lines_ = nullptr;
    QLabel* recentCaption_ = nullptr;
    QPlainTextEdit* recent_ = nullptr;
};

}  // namespace tessaly::shell::qt
