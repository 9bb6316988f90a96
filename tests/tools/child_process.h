// Test support: runs one of the tools as a child process with its standard
// output on a pipe, reads that output line by line with generous time-outs,
// and never leaves the child behind. POSIX only, like the tools' tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tools_test {

class ChildProcess {
public:
    // Starts argv[0] with the arguments; standard error is inherited so its
    // messages show in the test log. isRunning() is false when it failed.
    // Standard input is /dev/null, or stdinFd when it is not -1 (for example
    // the slave side of a pseudo-terminal standing for a keyboard).
    // workDir, when not empty, is the child's working directory.
    explicit ChildProcess(const std::vector<std::string>& argv, int stdinFd = -1, const std::string& workDir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // The next line of standard output without its line feed; nullopt at end of
    // output or when nothing complete arrives within the time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Reads lines until one contains `text`; returns that line.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends a signal (SIGTERM by default).
    void signal(int sig);
    // Waits for the exit and returns the exit code (-1 for a time-out or a
    // death by signal; the child is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// A fresh folder under the system's temp folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tools_test
