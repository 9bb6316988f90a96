// One running instance per user: a lock file held with flock() (the kernel
// drops it when the holder dies, so a crashed instance never blocks the next
// start) and a local socket through which a second start asks the first to
// bring its window up. Both live in the user's runtime folder and are named
// after kMutexName. Qt (QtNetwork) and POSIX; knows nothing of the logic.
#pragma once

#include "device/private_folder.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace tessaly::shell::qt {

inline constexpr const char* kMutexName = "Tessaly_SingleInstance_Mutex";

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Acquired,        // this is the one instance; call listen() once ready
        AlreadyRunning,  // another instance holds the lock
        Unavailable,     // no lock could be made; run without the rule
    };

    // folder: where the lock and the socket live (normally the runtime folder).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The user's runtime folder ($XDG_RUNTIME_DIR); without one, this user's
    // checked folder in /tmp or in the cache folder (see private_folder.h),
    // never bare /tmp. Empty when there is none (said on standard error).
    static QString defaultFolder();
    static QString folderAmong(const device::LockPlaces& places);

    Outcome acquire();

    // Starts answering later starts; each one emits raiseRequested().
    bool listen();

    // Tells the running instance to bring its window up; waits at most
    // timeoutMs. False when nobody answered.
    bool notifyRunning(int timeoutMs);

    // Drops the socket and the lock (also done by the destructor).
    void release();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void raiseRequested();

private:
    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace tessaly::shell::qt
