// Start-up and tear-down of a forwarder under measurement.
#include "bench/relay_harness.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tools/common/wait_events.h"

namespace bench {

using namespace std::chrono_literals;

namespace {

// A loopback UDP port that was free a moment ago.
std::uint16_t freePort() {
    // Binding to port 0 lets the kernel choose a port. The socket closes when this function
    // returns, so the port is only known to have been free; the forwarder is handed it afterwards.
    // The result is 0 when open or bind fails, which the callers treat as no port.
    std::string error;
    auto s = tools::UdpSocket::open(error);
    if (!s || !s->bind({"0.0.0.0", 0}, error)) return 0;
    return s->localPort();
}

}  // namespace

bool RelayHarness::makeSinks(int count, std::string& error) {
    for (int i = 0; i < count; ++i) {
        auto sink = tools::UdpSocket::open(error);
        if (!sink || !sink->bind({"127.0.0.1", 0}, error)) return false;
        // A sink must never be where frames are lost: room for a whole run.
        const int wanted = 8 * 1024 * 1024;
        ::setsockopt(sink->fd(), SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
        // Each socket lives on the heap, so the reference that sink() returns stays valid while
        // sinks_ grows.
        sinks_.push_back(std::make_unique<tools::UdpSocket>(std::move(*sink)));
    }
    return true;
}

// The argument pointers are built before fork and point into `argv`, which outlives execvp in the
// child. execvp searches PATH for a bare name such as "socat".
bool RelayHarness::launch(const std::vector<std::string>& argv, std::string& error) {
    const std::string log = dir_ + "/forwarder.log";
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // The child works in dir_, where start writes config.ini. _Exit skips the parent's exit
        // handlers and stdio buffers that the child inherited. Exit codes 126 and 127 follow the
        // shell's meaning of cannot change folder and cannot run.
        if (::chdir(dir_.c_str()) != 0) std::_Exit(126);
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    // Only a failed fork is seen here. A failed exec makes the child exit, and waitUntilForwarding
    // then notices it through waitpid and reports the log.
    if (pid < 0) {
        error = "cannot start " + argv[0];
        return false;
    }
    pid_ = pid;
    return true;
}

// Only the first sink is watched, but every sink is drained on success.
bool RelayHarness::waitUntilForwarding(std::string& error) {
    // Ready when a frame comes back: skerrit drops the first datagram, so
    // probe every 100 ms for up to 15 s.
    auto probe = tools::UdpSocket::open(error);
    if (!probe) return false;
    const auto deadline = tools::Clock::now() + 15s;
    char buffer[65536];
    while (tools::Clock::now() < deadline) {
        probe->sendTo(relay(), "fr 0\r\n");
        pollfd p{sinks_[0]->fd(), POLLIN, 0};
        if (tools::waitEvents({&p, 1}, tools::Clock::now() + 100ms) > 0) {
            // Let stragglers of the probing arrive, then start clean.
            for (auto& sink : sinks_) {
                pollfd q{sink->fd(), POLLIN, 0};
                while (tools::waitEvents({&q, 1}, tools::Clock::now() + 200ms) > 0)
                    while (sink->receive(buffer) >= 0) {
                    }
            }
            return true;
        }
        int status = 0;
        // If the forwarder has already exited, probing stops early, and pid_ becomes -1 so that
        // stop() neither signals nor waits on a reaped process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
    // Reached on timeout or exit; the error carries whatever the child wrote to its log.
    std::ifstream in(dir_ + "/forwarder.log");
    error =
        "the forwarder did not forward a frame; its output:\n" + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
}

std::unique_ptr<RelayHarness> RelayHarness::start(const std::string& skerrit, int destinations, std::string& error) {
    // Every early return below leaves cleanup to the destructor, which closes the terminal ends
    // and removes the folder. pid_ is still -1 there, so stop() does nothing.
    std::unique_ptr<RelayHarness> h(new RelayHarness);
    h->isSkerrit_ = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "relay-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a temporary folder";
        return nullptr;
    }
    h->dir_ = pattern;

    // Raw mode keeps the terminal from echoing or changing the bytes of controller lines.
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

    if (!h->makeSinks(destinations, error)) return nullptr;
    h->listenPort_ = freePort();
    if (h->listenPort_ == 0) {
        error = "no free UDP port";
        return nullptr;
    }
    std::string ips, ports;
    for (std::size_t i = 0; i < h->sinks_.size(); ++i) {
        ips += (i ? "," : "") + std::string("127.0.0.1");
        ports += (i ? "," : "") + std::to_string(h->sinks_[i]->localPort());
    }
    // The temporary stream is flushed and closed at the end of this statement, before launch forks
    // the child into this folder.
    std::ofstream(h->dir_ + "/config.ini")
        << "[UDP LISTENING]\nport = " << h->listenPort_ << "\n[UDP SEND]\nips = " << ips << "\nports = " << ports
        << "\n[COM PORT]\nports = " << slaveName << "\n[BODYIDS]\nART = 1\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n";
    if (!h->launch({skerrit}, error) || !h->waitUntilForwarding(error)) return nullptr;
    return h;
}

std::unique_ptr<RelayHarness> RelayHarness::startSocat(const std::string& socat, std::string& error) {
    std::unique_ptr<RelayHarness> h(new RelayHarness);
    std::string pattern = (std::filesystem::temp_directory_path() / "relay-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a temporary folder";
        return nullptr;
    }
    h->dir_ = pattern;
    // A socat harness has one sink and no terminal, and isSkerrit_ stays false, so stop() sends
    // SIGTERM.
    if (!h->makeSinks(1, error)) return nullptr;
    h->listenPort_ = freePort();
    if (h->listenPort_ == 0) {
        error = "no free UDP port";
        return nullptr;
    }
    // One way, datagram for datagram, blocks as large as a datagram can be.
    const std::vector<std::string> argv = {
        socat,
        "-u",
        "-b",
        "65536",
        "UDP4-RECV:" + std::to_string(h->listenPort_) + ",bind=127.0.0.1,rcvbuf=4194304",
        "UDP4-SENDTO:127.0.0.1:" + std::to_string(h->sinks_[0]->localPort())};
    if (!h->launch(argv, error) || !h->waitUntilForwarding(error)) return nullptr;
    return h;
}

bool RelayHarness::controllerLine(const std::string& line) {
    // master_ is -1 for a socat harness. A write that returns fewer bytes than the whole line
    // counts as failure.
    if (master_ < 0) return false;
    const std::string bytes = line + "\r\n";
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void RelayHarness::stop() {
    // pid_ <= 0 makes repeated calls do nothing; the destructor calls stop() again after an
    // explicit stop.
    if (pid_ <= 0) return;
    std::string error;
    if (isSkerrit_) {
        if (auto s = tools::UdpSocket::open(error)) s->sendTo(relay(), "exit");
    } else {
        ::kill(pid_, SIGTERM);
    }
    // A pidfd becomes readable when the process exits, so the wait ends early instead of always
    // taking 10 s. If pidfd_open fails, there is no wait and the check below decides at once.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        tools::waitEvents({&p, 1}, tools::Clock::now() + 10s);
        ::close(pidfd);
    }
    int status = 0;
    // A forwarder still running after the grace period is killed, and the blocking waitpid reaps
    // it so no zombie is left.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

RelayHarness::~RelayHarness() {
    // The forwarder is stopped before its folder, with its log and config, is removed.
    stop();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace bench
