// The named mutex and the raising of the running instance; see single_instance.h.
#include "shell/win32/single_instance.h"

#include "shell/win32/win32_window_view.h"

namespace tessaly::shell {

SingleInstanceMutex::~SingleInstanceMutex() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

bool SingleInstanceMutex::acquire() {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Tessaly_SingleInstance_Mutex");
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex != nullptr && existed) {
        // Not owned by this process: nothing to release.
        ::CloseHandle(mutex);
        return false;
    }
    // A mutex that cannot be made at all does not stop the program.
    mutex_ = mutex;
    return true;
}

void raiseRunningInstance() {
    HWND window = ::FindWindowW(kConfigWindowClass, nullptr);
    if (window == nullptr) return;
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
}

}  // namespace tessaly::shell
