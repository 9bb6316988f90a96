// POSIX stop signals through a self-pipe: the handler only writes one byte.
#include "tools/common/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tools {
namespace {

int pipeFds[2] = {-1, -1};
std::atomic<int> arrived{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

void onSignal(int sig) {
    const int saved = errno;
    arrived.store(sig, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &previous[i]);
    // A reader that went away must not kill a writer on a pipe or pty.
    ::signal(SIGPIPE, SIG_IGN);
}

StopSignal::~StopSignal() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int StopSignal::fd() const { return pipeFds[0]; }
bool StopSignal::raised() const { return arrived.load(std::memory_order_relaxed) != 0; }
int StopSignal::signalNumber() const { return arrived.load(std::memory_order_relaxed); }

}  // namespace tools
