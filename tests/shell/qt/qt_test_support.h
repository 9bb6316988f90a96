// Helpers of the Qt shell tests: a temporary folder per test, waiting for a
// condition while Qt's events run, answering the message boxes that appear
// (recording what they showed), pseudo-terminals standing in for serial
// adapters, a listed port source, and running the real tessaly program as a
// child process.
// Test code only.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/port_source.h"

using namespace tessaly::shell;

namespace qttest {

namespace fs = std::filesystem;

// Generous: the machine may be loaded and the build sanitised.
inline constexpr int kEventTimeoutMs = 60000;

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tessaly-qt-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs Qt's events until pred() holds or the timeout passes.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = kEventTimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Nothing queued: give other threads and processes a moment.
        if (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What one message box showed.
struct SeenBox {
    std::string text;
    std::string caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::string> buttons;  // button texts in the box's order
    bool modal = false;
    bool owned = false;
    bool onTop = false;  // kept above other windows
};

// Watches for message boxes while the test (or a nested loop) runs events,
// records each one and clicks the scripted button ("确定", "是", "否").
// Without a script entry a box is left open for the test to handle.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    // The next box without a caption rule gets this button.
    void answer(const std::string& buttonText) { script_.push_back(buttonText); }
    // Every box with this caption gets this button.
    void answerFor(const std::string& caption, const std::string& buttonText) { rules_[caption] = buttonText; }
    const std::vector<SeenBox>& seen() const { return seen_; }
    // The open box that was seen but not answered, if any.
    QMessageBox* pending() const { return pending_; }

private:
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible() || box == pending_) continue;
            if (box->property("qttest-seen").toBool()) continue;
            box->setProperty("qttest-seen", true);
            SeenBox s;
            s.text = box->text().toStdString();
            s.caption = box->windowTitle().toStdString();
            s.icon = box->icon();
            for (QAbstractButton* b : box->buttons()) s.buttons.push_back(b->text().toStdString());
            std::sort(s.buttons.begin(), s.buttons.end());
            s.modal = box->isModal();
            s.owned = box->parentWidget() != nullptr;
            s.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen_.push_back(s);
            std::string want;
            if (auto rule = rules_.find(s.caption); rule != rules_.end()) {
                want = rule->second;
            } else if (!script_.empty()) {
                want = script_.front();
                script_.pop_front();
            } else {
                pending_ = box;
                continue;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text().toStdString() == want) {
                    // Clicked from the event loop, not from inside this poll.
                    QTimer::singleShot(0, b, &QAbstractButton::click);
                    break;
                }
        }
    }

    QTimer timer_;
    std::deque<std::string> script_;
    std::map<std::string, std::string> rules_;
    std::vector<SeenBox> seen_;
    QPointer<QMessageBox> pending_;
};

// A pseudo-terminal: the master for the test, the slave path as the port.
class Pty {
public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        ::close(slave);  // the program under test opens it by name
        path_ = name;
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& path() const { return path_; }
    // Pulling the plug: the port's reader sees a hang-up.
    void unplug() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    bool write(const std::string& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int master_ = -1;
    std::string path_;
};

// A port source listing exactly the given ports, for a window built in-process.
class ListedPorts : public PortSource {
public:
    std::vector<std::wstring> ports;
    std::vector<std::wstring> listPorts() override { return ports; }
    bool portPresent(const std::wstring& name) override {
        return std::find(ports.begin(), ports.end(), name) != ports.end();
    }
};

// The real tessaly program as a child, its output kept in files.
class Program {
public:
    Program(const std::string& binary, const std::map<std::string, std::string>& env, const fs::path& workDir,
            const std::string& tag, std::vector<std::string> arguments = {})
        : out_(workDir / (tag + ".out")), err_(workDir / (tag + ".err")) {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            if (env.count(key) == 0) envStrings.push_back(entry);
        }
        for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string bin = binary;
        std::vector<char*> argv{bin.data()};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string outPath = out_.string(), errPath = err_.string();
        const std::string dir = workDir.string();

        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) ::dup2(out, 1);
            if (err >= 0) ::dup2(err, 2);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Program() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(kEventTimeoutMs);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        reap();
        return pid_ > 0 && !status_;
    }
    void signal(int number) {
        if (running()) ::kill(pid_, number);
    }
    // Waits for the end; the exit code, or -signal when killed, or nullopt
    // when it was still running after the timeout.
    std::optional<int> wait(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!reap()) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
        if (WIFSIGNALED(*status_)) return -WTERMSIG(*status_);
        return std::nullopt;
    }
    std::string output() const { return readFile(out_); }
    std::string errors() const { return readFile(err_); }

private:
    bool reap() {
        if (status_) return true;
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
    }

    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// True while some process holds the flock() on path.
inline bool lockHeld(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

// Waits (without Qt) until pred() holds or the timeout passes.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = kEventTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace qttest
