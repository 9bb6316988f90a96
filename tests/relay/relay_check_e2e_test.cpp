// skerrit --check as a process: started in a folder with its config.ini under
// a system-call guard that kills it on the first socket it creates or serial
// port it claims, with a controller's pseudo-terminal whose line settings
// must come out as they went in. What a user reads: standard output and
// error, and the exit code.
#include "tests/relay/relay_test_pty.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using relaytest::FakeController;
using relaytest::TempDir;

// In the child before exec: socket() and the claim of a serial port
// (TIOCEXCL, the relay's first step on an opened port) kill the process.
bool guardAgainstSocketsAndPorts() {
    // The offset of args[1] in seccomp_data; the filter loads the 32-bit word there, which for
    // ioctl is the request code it compares with TIOCEXCL.
    const auto argument1 = static_cast<std::uint32_t>(offsetof(seccomp_data, args) + sizeof(std::uint64_t));
    // By index: 0 loads the call number; 1 sends socket to 6 (kill), anything else to 2; 2 sends
    // ioctl to 3 and anything else to 5 (allow); 3 loads the request; 4 sends TIOCEXCL to 6 and
    // any other request to 5.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument1),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCEXCL, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // PR_SET_NO_NEW_PRIVS comes first because an unprivileged process may install a seccomp filter
    // only with it set; the filter then stays in force across execv. Returns false if either call
    // fails.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// What runGuarded hands back; code stays -1 and both texts stay empty when fork or waitpid fails.
struct Outcome {
    int code = -1;  // the exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs skerrit with `arguments` in `dir` under the guard until it ends.
Outcome runGuarded(const fs::path& dir, const std::vector<std::string>& arguments) {
    // Output goes to files in dir, read after the child has ended, so nothing has to drain a pipe
    // while waitpid blocks.
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    // argv is built before fork, so the child only opens, duplicates, changes folder, installs the
    // guard and execs; argv[0] is the program's path.
    std::vector<char*> argv{const_cast<char*>(SKERRIT_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before chdir, so the child writes the same paths the parent reads back.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard input is /dev/null, so the program never reads the test's own input.
        const int nullFd = ::open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || nullFd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::dup2(nullFd, 0);
        // Installed last and just before execv, so it covers the program from its first
        // instruction; exit code 126 tells a refused guard apart from the 127 of the other setup
        // failures.
        if (!guardAgainstSocketsAndPorts()) ::_exit(126);
        ::execv(SKERRIT_PATH, argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
    // A death by signal folds into one number: the guard's kill arrives as SIGSYS and shows as 128
    // + SIGSYS, which GuardStopsTheRelayProper expects.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (outcome.code == 126) ADD_FAILURE() << "the system-call guard (seccomp) could not be installed here";
    outcome.out = relaytest::readFile(out);
    outcome.err = relaytest::readFile(err);
    return outcome;
}

// Reads a terminal's settings. O_NOCTTY keeps the pty from becoming the test's controlling
// terminal and O_NONBLOCK keeps open from waiting; on failure the test is marked failed and a
// zeroed termios comes back.
termios lineOf(const std::string& path) {
    termios line{};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_EQ(::tcgetattr(fd, &line), 0);
        ::close(fd);
    }
    return line;
}

class RelayCheck : public testing::Test {
protected:
    void writeConfig(const std::string& text) { relaytest::writeFile(dir.path() / "config.ini", text); }

    TempDir dir;
};

TEST_F(RelayCheck, ValidFileShowsTheEffectiveConfigurationAndOpensNothing) {
    FakeController controller;
    // Read before the run, as the baseline the settings after it are compared with.
    const termios before = lineOf(controller.path());
    writeConfig(
        "[UDP LISTENING]\nip = 239.1.2.3\nport = 0x1388\ncommandips = 127.0.0.1,10.0.0.9\n"
        "interface = 10.1.0.5\nmaxrate = 240\n"
        "[UDP SEND]\nip = 127.0.0.1\nport = 5001\nips = 10.0.0.2,999.0.0.1\nports = 6000,6001\n"
        "[COM PORT]\nports = " +
        controller.path() +
        ",COM3\n[BODYIDS]\nART = 1,5\n[SRC_IDS]\nART = 2,3\n[DEST_ID]\nART = 4\n"
        "[General]\nstatus = 0\n");
    // Exit code 0 also shows that no socket was created and the controller port was never claimed,
    // since either would have ended the run by SIGSYS.
    const Outcome outcome = runGuarded(dir.path(), {"--check"});
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "Read ConfigFile successful.\nconfig file: " + (dir.path() / "config.ini").string() +
                               "\n"
                               "listening: UDP port 5000 on all addresses, group 239.1.2.3 joined on interface "
                               "10.1.0.5\n"
                               "destinations: 127.0.0.1:5001, 10.0.0.2:6000\n"
                               "destination 999.0.0.1:6001 left out: not an address\n"
                               "controller 1: " +
                               controller.path() +
                               ", body 1\n"
                               "controller 2: COM3 (/dev/ttyS2), body 5\n"
                               "commandips: 127.0.0.1, 10.0.0.9\n"
                               "status: off\n"
                               "maxrate: 240 frames a second\n"
                               "source switching: bodies 2, 3, published as body 4\n");
    EXPECT_EQ(outcome.err, "");
    // The controller's line is as it was: the relay never configured it.
    const termios after = lineOf(controller.path());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
}

TEST_F(RelayCheck, InvalidFilesPrintWhatAStartPrintsAndEndWithOne) {
    struct Case {
        const char* config;
        const char* out;
    };
    // Each case must end with code 1 and print on stdout what a normal start prints; the viewer
    // case prints one pos data error for each of its letter entries, a and b.
    const Case cases[] = {
        {"[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n",
         "[UDP SEND] ips count dont match ports count.\nConfigFile Error.\n"},
        {"[FixedViewer]\nenable = 1\npos = a,1,b\n[COM PORT]\nports = COM0\n[BODYIDS]\nART = 1\n",
         "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\n[COM PORT] ports error: \"COM0\" is not a "
         "serial port (COM and a number, or a device path).\nConfigFile Error.\n"},
        {nullptr, "cannot read config.ini: No such file or directory\nConfigFile Error.\n"},  // no config.ini at all
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // config.ini is removed first so the case without a file does not see the previous case's
        // file; the error code is ignored when there is nothing to remove.
        fs::remove(dir.path() / "config.ini", ignored);
        if (c.config != nullptr) writeConfig(c.config);
        const Outcome outcome = runGuarded(dir.path(), {"--check"});
        EXPECT_EQ(outcome.code, 1) << outcome.out;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(RelayCheck, UnknownArgumentsGiveTheUsageLine) {
    writeConfig("[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n");
    const std::vector<std::vector<std::string>> cases = {{"--help"}, {"check"}, {"--check", "--check"}, {""}};
    for (const std::vector<std::string>& arguments : cases) {
        const Outcome outcome = runGuarded(dir.path(), arguments);
        EXPECT_EQ(outcome.code, 2) << arguments.front();
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("usage: skerrit [--check | --service]", 0), 0u) << outcome.err;
        // The only newline is the last character, so the usage is one line. An empty err would
        // also pass here, since size()-1 wraps to npos, but the check above fails it.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

// The guard itself: the relay proper claims its port and is killed for it.
TEST_F(RelayCheck, GuardStopsTheRelayProper) {
    FakeController controller;
    writeConfig("[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    // No arguments runs the relay proper, which claims its controller port with TIOCEXCL and is
    // killed with SIGSYS.
    const Outcome outcome = runGuarded(dir.path(), {});
    EXPECT_EQ(outcome.code, 128 + SIGSYS) << outcome.out;
}

}  // namespace
