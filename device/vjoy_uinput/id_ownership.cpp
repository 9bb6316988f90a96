// Cross-process ownership of joystick ids through flock()ed lock files.
// Must never depend on libevdev or the device runtime.
#include "device/vjoy_uinput/id_ownership.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

// A folder we may keep lock files in: a real folder (no link) owned by us and
// closed to others, so nobody else can plant or steal a lock file.
bool usableFolder(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0) return false;
        if (::lstat(path.c_str(), &info) != 0) return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

std::string lockFile(unsigned id) {
    const std::string folder = lockDirectory();
    if (folder.empty()) return {};
    return folder + "/id" + std::to_string(id) + ".lock";
}

int openLockFile(unsigned id) {
    const std::string path = lockFile(id);
    if (path.empty()) return -1;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string lockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        const std::string folder = std::string(runtime) + "/vJoyInterface";
        if (usableFolder(folder)) return folder;
    }
    const std::string fallback = "/tmp/vJoyInterface-" + std::to_string(::getuid());
    return usableFolder(fallback) ? fallback : std::string();
}

IdOwnership probeId(unsigned id) {
    const int fd = openLockFile(id);
    if (fd < 0) return IdOwnership::Unknown;
    IdOwnership result = IdOwnership::Free;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? IdOwnership::OwnedElsewhere : IdOwnership::Unknown;
    }
    ::close(fd);  // also drops the lock just taken
    return result;
}

IdLock::~IdLock() { release(); }

IdLock::IdLock(IdLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

IdLock& IdLock::operator=(IdLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool IdLock::acquire(unsigned id) {
    release();
    const int fd = openLockFile(id);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void IdLock::release() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}
