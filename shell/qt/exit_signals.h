// Turns SIGTERM, SIGINT and SIGHUP (log-out, Ctrl-C, a closed terminal) into a
// Qt signal on the user-interface thread, so they end the program by the same
// path as the tray's exit command. The handler only writes one byte to a pipe
// (async-signal-safe); a QSocketNotifier reads it. One instance per process.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessaly::shell::qt {

class ExitSignals : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return installed_; }

signals:
    void exitRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace tessaly::shell::qt
