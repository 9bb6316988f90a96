// Windows stop signal: a manual-reset event object that stays signalled once
// raised. Must never depend on the device logic.
#include "device/stop_signal.h"

#include <windows.h>

#include <system_error>
#include <utility>

namespace tessaly::device {

namespace {

HANDLE eventOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

StopSignal::StopSignal() : handle_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
    if (handle_ == 0) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEventW");
    }
}

StopSignal::~StopSignal() {
    if (handle_ != 0) ::CloseHandle(eventOf(handle_));
}

StopSignal::StopSignal(StopSignal&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

StopSignal& StopSignal::operator=(StopSignal&& other) noexcept {
    if (this != &other) {
        if (handle_ != 0) ::CloseHandle(eventOf(handle_));
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void StopSignal::raise() {
    if (handle_ != 0) ::SetEvent(eventOf(handle_));
}

bool StopSignal::waitFor(int timeoutMs) const {
    if (handle_ == 0) return true;
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD result = ::WaitForSingleObject(eventOf(handle_), wait);
    // A failed wait counts as raised: it must not hang the reader.
    return result != WAIT_TIMEOUT;
}

void StopSignal::wait() const { waitFor(-1); }

}  // namespace tessaly::device
