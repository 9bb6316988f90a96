// POSIX stop signal: an eventfd that stays readable once raised.
// Must never depend on the device logic.
#include "device/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace tessaly::device {

StopSignal::StopSignal() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

StopSignal::~StopSignal() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

StopSignal::StopSignal(StopSignal&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

StopSignal& StopSignal::operator=(StopSignal&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

void StopSignal::raise() {
    if (handle_ < 0) return;
    // The counter is never read back, so it stays non-zero and readable.
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(static_cast<int>(handle_), &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

bool StopSignal::waitFor(int timeoutMs) const {
    if (handle_ < 0) return true;
    pollfd fd{static_cast<int>(handle_), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // cannot wait: do not hang the reader
    }
}

void StopSignal::wait() const { waitFor(-1); }

}  // namespace tessaly::device
