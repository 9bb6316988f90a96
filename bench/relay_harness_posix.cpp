// Start-up and tear-down of a skerrit under measurement.
#include "relay_harness.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "common/wait_events.h"

namespace bench {

using namespace std::chrono_literals;

namespace {

// A loopback UDP port that was free a moment ago.
std::uint16_t freePort() {
    std::string error;
    auto s = tools::UdpSocket::open(error);
    if (!s || !s->bind({"0.0.0.0", 0}, error)) return 0;
    return s->localPort();
}

}  // namespace

std::unique_ptr<RelayHarness> RelayHarness::start(const std::string& skerrit, std::string& error) {
    std::unique_ptr<RelayHarness> h(new RelayHarness);
    std::string pattern = (std::filesystem::temp_directory_path() / "relay-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a temporary folder";
        return nullptr;
    }
    h->dir_ = pattern;

    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&h->master_, &h->slave_, nullptr, &raw, nullptr) != 0) {
        error = "cannot create a pseudo-terminal";
        return nullptr;
    }
    ::fcntl(h->master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(h->slave_, F_SETFD, FD_CLOEXEC);
    char slaveName[256] = {};
    ::ttyname_r(h->slave_, slaveName, sizeof slaveName);

    auto sink = tools::UdpSocket::open(error);
    if (!sink || !sink->bind({"127.0.0.1", 0}, error)) return nullptr;
    h->sink_ = std::make_unique<tools::UdpSocket>(std::move(*sink));
    h->listenPort_ = freePort();
    if (h->listenPort_ == 0) {
        error = "no free UDP port";
        return nullptr;
    }

    std::ofstream(h->dir_ + "/config.ini") << "[UDP LISTENING]\nport = " << h->listenPort_
                                           << "\n[UDP SEND]\nip = 127.0.0.1\nport = " << h->sink_->localPort()
                                           << "\n[COM PORT]\nports = " << slaveName
                                           << "\n[BODYIDS]\nART = 1\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n";

    const std::string log = h->dir_ + "/skerrit.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        if (::chdir(h->dir_.c_str()) != 0) std::_Exit(126);
        ::execl(skerrit.c_str(), skerrit.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    if (pid < 0) {
        error = "cannot start skerrit";
        return nullptr;
    }
    h->pid_ = pid;

    // Ready when a frame comes back: the relay drops the first datagram, so
    // probe every 100 ms for up to 15 s.
    std::string probeError;
    auto probe = tools::UdpSocket::open(probeError);
    if (!probe) {
        error = probeError;
        return nullptr;
    }
    const auto deadline = tools::Clock::now() + 15s;
    char buffer[65536];
    while (tools::Clock::now() < deadline) {
        probe->sendTo(h->relay(), "fr 0\r\n");
        pollfd p{h->sink_->fd(), POLLIN, 0};
        if (tools::waitEvents({&p, 1}, tools::Clock::now() + 100ms) > 0) {
            // Let stragglers of the probing arrive, then start clean.
            while (tools::waitEvents({&p, 1}, tools::Clock::now() + 200ms) > 0)
                while (h->sink_->receive(buffer) >= 0) {
                }
            return h;
        }
        int status = 0;
        if (::waitpid(h->pid_, &status, WNOHANG) == h->pid_) {
            h->pid_ = -1;
            break;
        }
    }
    std::ifstream in(log);
    error = "skerrit did not relay a frame; its output:\n" + std::string(std::istreambuf_iterator<char>(in), {});
    return nullptr;
}

bool RelayHarness::controllerLine(const std::string& line) {
    const std::string bytes = line + "\r\n";
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void RelayHarness::stop() {
    if (pid_ <= 0) return;
    std::string error;
    if (auto s = tools::UdpSocket::open(error)) s->sendTo(relay(), "exit");
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        tools::waitEvents({&p, 1}, tools::Clock::now() + 10s);
        ::close(pidfd);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

RelayHarness::~RelayHarness() {
    stop();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace bench
