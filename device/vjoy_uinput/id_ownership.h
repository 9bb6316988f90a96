// Ownership of a virtual joystick id across processes: one lock file per id
// in the user's runtime folder ($XDG_RUNTIME_DIR/vJoyInterface, else
// /tmp/vJoyInterface-<uid>, else vJoyInterface in the user's cache folder),
// held with flock() while the id is owned. The kernel drops the lock when the
// owner exits, so a crash never leaves an id taken. Must never depend on
// libevdev or the device runtime.
#pragma once

#include "device/private_folder.h"

#include <ostream>
#include <string>

namespace tessaly::device {

enum class IdOwnership { Free, OwnedElsewhere, Unknown };

// The lock folder among `places`, created (mode 0700) when missing: the
// runtime folder's, else the one in sharedTemp, else the one in the cache
// folder. Only a real folder of this user closed to others is taken, so
// nobody else can plant or steal a lock file. Writes to `why` one line that
// says why the runtime and shared folders were passed over when it falls back
// to the cache folder, or why there is no folder at all (then empty: every id
// reads as unknown and cannot be acquired).
std::string chooseLockDirectory(const LockPlaces& places, std::ostream& why);

// chooseLockDirectory for this process, each distinct reason written to
// standard error once.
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

}  // namespace tessaly::device
