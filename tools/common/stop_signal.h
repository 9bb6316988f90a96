// Turns SIGINT, SIGTERM and SIGHUP into a readable descriptor, so that a tool's
// event loop ends cleanly (terminal restored, links removed) instead of dying
// mid-write. One per process. Depends on nothing but the C library.
#pragma once

namespace tools {

class StopSignal {
public:
    // Installs the handlers; they stay until the object is destroyed.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Becomes readable once a stop signal arrived.
    int fd() const;
    bool raised() const;
    // The signal that arrived, 0 if none.
    int signalNumber() const;
};

}  // namespace tools
