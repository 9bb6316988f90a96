// A one-shot wake-up that a reader thread waits on beside its source, so
// that stop() ends a blocked wait at once. POSIX: an eventfd; Win32: an event
// object. Must never depend on the device logic.
//
// Threading: raise() from any thread; the waits belong to the reader thread.
#pragma once

#include <cstdint>

namespace tessaly::device {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(StopSignal&& other) noexcept;
    StopSignal& operator=(StopSignal&& other) noexcept;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Wakes every present and future wait; never undone.
    void raise();
    // Blocks until raise() was called.
    void wait() const;
    // Blocks up to timeoutMs; true when raise() was called.
    bool waitFor(int timeoutMs) const;
    // The platform object waited on beside a port or socket (POSIX: the fd).
    std::intptr_t nativeHandle() const { return handle_; }

private:
    std::intptr_t handle_;
};

}  // namespace tessaly::device
