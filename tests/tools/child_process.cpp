// Child processes and temp folders for the tools' tests.
#include "tests/tools/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tools_test {

using Clock = std::chrono::steady_clock;

// The pipe is close-on-exec, so after execv the child keeps only the copy dup2'd onto its standard
// output and the parent keeps only the read end. The argument pointers are gathered before fork so
// the child does not allocate. If pipe2 fails, pid_ stays -1 and isRunning() reports false.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, int stdinFd, const std::string& workDir) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    // The pointers borrow the caller's strings, which stay alive until the constructor returns and
    // so outlast execv.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        // A failed chdir exits with 126 and a failed execv with 127, so wait() can tell these two
        // failures apart from the tool's own exit codes.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) std::_Exit(126);
        if (stdinFd >= 0) {
            // A terminal of its own, as a shell would give it.
            ::setsid();
            ::dup2(stdinFd, STDIN_FILENO);
        } else {
            // No terminal input for the child: a tool must never wait on it.
            const int null = ::open("/dev/null", O_RDONLY);
            // If /dev/null cannot be opened, the child keeps the inherited standard input.
            if (null >= 0) ::dup2(null, STDIN_FILENO);
        }
        ::execv(args[0], args.data());
        // Reached only when execv returned, which means it failed.
        std::_Exit(127);
    }
    ::close(fds[1]);
    // The parent closes its write end before the failure check so that both paths release it.
    // Without this close, the read end would never see end of output, even after the child exits.
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    out_ = fds[0];
}

// Kills and reaps the child so that neither a running process nor a zombie is left behind. After
// wait(), pid_ is -1, so this only closes the pipe.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// Complete buffered lines are returned first, even after the pipe has closed. A partial line still
// buffered at end of output is never returned.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // For example, buffered "ab\ncd" returns "ab" and keeps "cd" for the next call.
        if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        // The time left is recomputed on each round, so several partial reads share one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        // A poll interrupted by a signal is retried with the remaining time.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        char buf[4096];
        const auto n = ::read(out_, buf, sizeof buf);
        // End of file (0) and a read error are handled alike. The loop then goes around once more
        // so that a complete line already buffered is still returned.
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            continue;
        }
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
}

// Lines that do not contain text are discarded and are no longer available to readLine. Each
// readLine gets only what remains of the overall deadline.
std::optional<std::string> ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = readLine(left);
        if (!line) return std::nullopt;
        if (line->find(text) != std::string::npos) return line;
    }
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + timeout;
    // The child's exit makes its pidfd readable; without one, look again now and then.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    int status = 0;
    int result = -1;
    for (;;) {
        // WNOHANG only checks for an exit. The poll below does the waiting.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A death by signal gives -1, the same as a time-out.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // On time-out the child is killed and reaped, and the result stays -1.
        if (left <= 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        // Drain output meanwhile, so a chatty child never blocks on a full pipe.
        pollfd p[2] = {{pidfd, POLLIN, 0}, {out_, POLLIN, 0}};
        ::poll(p, 2, pidfd >= 0 ? static_cast<int>(left) : 50);
        // POLLHUP is included so that the read returns 0 at end of output and out_ gets closed.
        // Once out_ is -1, poll reports no events for it.
        if (out_ >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
            char buf[4096];
            const auto n = ::read(out_, buf, sizeof buf);
            if (n > 0) {
                buffered_.append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(out_);
                out_ = -1;
            }
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    // Marks the child as reaped so that signal() and the destructor no longer touch a pid that may
    // be reused.
    pid_ = -1;
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tools-test-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates the directory. If it fails, path_ stays empty
    // and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace tools_test
