// The live monitor window on Qt: the six key lamps, X and Y as a cross with
// a dot, the figures as lines and the last bytes as hexadecimal. It draws
// the frames the shell's LiveMonitor hands it and reports a close by the
// user; it knows nothing of devices.
#pragma once

#include <QWidget>

#include "shell/monitor_frame.h"

class QLabel;
class QPlainTextEdit;

namespace tessaly::qt {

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

signals:
    // The user closed the window.
    void closedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MonitorFrame frame_;
    QLabel* lines_ = nullptr;
    QLabel* recentCaption_ = nullptr;
    QPlainTextEdit* recent_ = nullptr;
};

}  // namespace tessaly::qt
