// The one-instance rule of tessaly on Windows: the named mutex
// "Tessaly_SingleInstance_Mutex", held from start to exit, and the raising of
// the running instance's window by a later start. User-interface thread only.
#pragma once

#include <windows.h>

namespace tessaly::shell {

class SingleInstanceMutex {
public:
    SingleInstanceMutex() = default;
    ~SingleInstanceMutex();  // releases and closes the mutex
    SingleInstanceMutex(const SingleInstanceMutex&) = delete;
    SingleInstanceMutex& operator=(const SingleInstanceMutex&) = delete;

    // Creates the mutex with initial ownership. False when another instance
    // already holds it (this object then holds nothing).
    bool acquire();

private:
    HANDLE mutex_ = nullptr;
};

// A later start: restores the running instance's configuration window when it
// is minimised and brings it to the foreground (a hidden window stays hidden).
void raiseRunningInstance();

}  // namespace tessaly::shell
