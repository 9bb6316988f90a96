// One running instance per user; see single_instance.h.
#include "shell/qt/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace tessaly::shell::qt {

namespace {
constexpr char kRaiseRequest[] = "raise\n";
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::defaultFolder() { return folderAmong(device::lockPlacesOfThisProcess()); }

QString SingleInstance::folderAmong(const device::LockPlaces& places) {
    if (!places.runtimeDir.empty() && places.runtimeDir.front() == '/')
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Never bare /tmp: there another user could hold the lock or answer the
    // raise request under our name. Our own folder of /tmp is checked (ours,
    // closed, no link), else one in the cache folder, as the vJoy library does.
    std::ostringstream why;
    const std::string folder = device::choosePrivateFolder(
        places, {"Tessaly", "tessaly", "the single-instance lock and socket", "several instances may run"}, why);
    if (!why.str().empty()) {
        std::fputs(why.str().c_str(), stderr);
        std::fflush(stderr);
    }
    return QString::fromStdString(folder);
}

QString SingleInstance::lockPath() const {
    return QDir(folder_).filePath(QString::fromLatin1(kMutexName) + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const { return QDir(folder_).filePath(QString::fromLatin1(kMutexName)); }

SingleInstance::Outcome SingleInstance::acquire() {
    if (lockFd_ >= 0) return Outcome::Acquired;
    if (folder_.isEmpty()) return Outcome::Unavailable;  // no folder closed to others
    QDir().mkpath(folder_);
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Outcome::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::AlreadyRunning : Outcome::Unavailable;
    }
    lockFd_ = fd;
    return Outcome::Acquired;
}

bool SingleInstance::listen() {
    if (lockFd_ < 0) return false;
    if (server_ != nullptr) return true;
    // Holding the lock means any socket file left here belongs to a dead
    // instance.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Whatever the other start sends, it wants the window up; the
            // request is read only so the connection closes cleanly.
            connect(client, &QLocalSocket::readyRead, client, [client] { client->readAll(); });
            emit raiseRequested();
        }
    });
    return true;
}

bool SingleInstance::notifyRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaiseRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return written;
}

void SingleInstance::release() {
    if (server_ != nullptr) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0) {
        // The lock file stays: removing it while another start has it open
        // would let two instances lock two different files.
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace tessaly::shell::qt
