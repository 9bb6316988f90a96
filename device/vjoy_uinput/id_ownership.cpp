// Cross-process ownership of joystick ids through flock()ed lock files.
// Must never depend on libevdev or the device runtime.
#include "device/vjoy_uinput/id_ownership.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <utility>

namespace tessaly::device {

namespace {

// An empty result means there is no lock folder; openLockFile turns it into -1. Id 3 gives
// "<folder>/id3.lock".
std::string lockFile(unsigned id) {
    const std::string folder = lockDirectory();
    if (folder.empty()) return {};
    return folder + "/id" + std::to_string(id) + ".lock";
}

int openLockFile(unsigned id) {
    const std::string path = lockFile(id);
    if (path.empty()) return -1;
    // The file is created on first use with mode 0600. O_NOFOLLOW refuses a symbolic link planted
    // at the path, and O_CLOEXEC closes the descriptor in programs started by exec.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string chooseLockDirectory(const LockPlaces& places, std::ostream& why) {
    return choosePrivateFolder(places, {"vJoyInterface", "vJoyInterface", "joystick id locks", "no id can be acquired"},
                               why);
}

// The folder is chosen anew on every call. The static string remembers only the last reason
// printed, so a repeat stays silent, but a changed reason is printed, and so is a return to an
// earlier one. The mutex guards that string across threads.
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
    // This opens its own descriptor, so an id this process already holds through an IdLock also
    // fails here with EWOULDBLOCK and reads as OwnedElsewhere. Any other flock error reads as
    // Unknown.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? IdOwnership::OwnedElsewhere : IdOwnership::Unknown;
    }
    ::close(fd);  // also drops the lock just taken
    return result;
}

IdLock::~IdLock() { release(); }

IdLock::IdLock(IdLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-move check keeps the object from closing its own descriptor before taking it back.
IdLock& IdLock::operator=(IdLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Any lock held before is dropped first, even when the new attempt fails. After a false return
// nothing is held.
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

}  // namespace tessaly::device
