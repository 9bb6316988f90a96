// Ownership of a virtual joystick id across processes: one lock file per id
// in the user's runtime folder ($XDG_RUNTIME_DIR/vJoyInterface, else
// /tmp/vJoyInterface-<uid>), held with flock() while the id is owned. The
// kernel drops the lock when the owner exits, so a crash never leaves an id
// taken. Must never depend on libevdev or the device runtime.
#pragma once

#include <string>

enum class IdOwnership { Free, OwnedElsewhere, Unknown };

// The folder of the lock files; created (mode 0700) when missing. Empty when
// it cannot be made safely (not a folder of this user).
std::string lockDirectory();

// The owner-independent state of an id, as another process would see it.
IdOwnership probeId(unsigned id);

// A held lock of one id (RAII; movable, not copyable).
class IdLock {
public:
    IdLock() = default;
    ~IdLock();
    IdLock(IdLock&& other) noexcept;
    IdLock& operator=(IdLock&& other) noexcept;
    IdLock(const IdLock&) = delete;
    IdLock& operator=(const IdLock&) = delete;

    // Takes the id's lock; false when another process holds it or the lock
    // file cannot be opened.
    bool acquire(unsigned id);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
