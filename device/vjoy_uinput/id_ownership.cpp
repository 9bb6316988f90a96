// Cross-process ownership of joystick ids through flock()ed lock files.
// Must never depend on libevdev or the device runtime.
#include "device/vjoy_uinput/id_ownership.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <utility>

namespace {

// Why `path` cannot hold lock files, or empty when it can: a real folder (no
// link) owned by us and closed to others. Creates it (mode 0700) when missing.
std::string unusableBecause(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return path + " cannot be examined (" + std::strerror(errno) + ")";
        if (::mkdir(path.c_str(), 0700) != 0) return path + " cannot be created (" + std::strerror(errno) + ")";
        if (::lstat(path.c_str(), &info) != 0) return path + " cannot be examined (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    if (info.st_uid != ::getuid()) return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 0077) != 0) return path + " is open to other users";
    return {};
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

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

LockPlaces lockPlacesOfThisProcess() {
    return {environment("XDG_RUNTIME_DIR"), "/tmp", environment("XDG_CACHE_HOME"), environment("HOME")};
}

std::string chooseLockDirectory(const LockPlaces& places, std::ostream& why) {
    std::string runtimeReason;
    if (places.runtimeDir.empty() || places.runtimeDir.front() != '/') {
        runtimeReason = places.runtimeDir.empty() ? "XDG_RUNTIME_DIR is not set" : "XDG_RUNTIME_DIR is not an absolute path";
    } else {
        const std::string folder = places.runtimeDir + "/vJoyInterface";
        runtimeReason = unusableBecause(folder);
        if (runtimeReason.empty()) return folder;
    }
    const std::string shared = places.sharedTemp + "/vJoyInterface-" + std::to_string(::getuid());
    const std::string sharedReason = unusableBecause(shared);
    if (sharedReason.empty()) return shared;

    // Relative values are invalid and ignored, as the XDG rules ask.
    std::string cache;
    if (!places.cacheHome.empty() && places.cacheHome.front() == '/') cache = places.cacheHome;
    else if (!places.home.empty() && places.home.front() == '/') cache = places.home + "/.cache";
    std::string cacheReason = "no cache folder (XDG_CACHE_HOME and HOME are not set)";
    if (!cache.empty()) {
        ::mkdir(cache.c_str(), 0700);  // the usual ~/.cache may not exist yet; a failure shows below
        cache += "/vJoyInterface";
        cacheReason = unusableBecause(cache);
        if (cacheReason.empty()) {
            why << "vJoyInterface: joystick id locks are kept in " << cache << ", since " << runtimeReason << " and "
                << sharedReason << "\n";
            return cache;
        }
    }
    why << "vJoyInterface: no folder for joystick id locks, so no id can be acquired: " << runtimeReason << ", "
        << sharedReason << " and " << cacheReason << "\n";
    return {};
}

std::string lockDirectory() {
    std::ostringstream why;
    std::string folder = chooseLockDirectory(lockPlacesOfThisProcess(), why);
    // Every probe and acquisition asks again: say each reason once.
    static std::mutex reportedMutex;
    static std::string reported;
    if (!why.str().empty()) {
        std::lock_guard lock(reportedMutex);
        if (why.str() != reported) {
            reported = why.str();
            std::fputs(reported.c_str(), stderr);
            std::fflush(stderr);
        }
    }
    return folder;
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
