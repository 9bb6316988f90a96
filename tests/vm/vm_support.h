// What the tests that need a real kernel share: the reason to skip on a
// machine without one, the guest's USB serial adapter with its far end and
// the QEMU monitor that unplugs it (see scripts/vm/run), and readers of the
// joystick as a game sees it, through evdev and through joydev.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

namespace vmtest {

namespace fs = std::filesystem;

inline constexpr const char* kAdapter = "/dev/ttyUSB0";
inline constexpr const char* kAdapterFarEnd = "/dev/ttyS2";
inline constexpr const char* kMonitorLine = "/dev/ttyS1";
// Generous: the guest runs emulated, on a machine that may be busy.
inline constexpr int kWaitMs = 60000;

// Empty when this is the test machine of scripts/vm/run; otherwise why not.
inline std::string whyNoRealKernel() {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return "needs a real kernel with a writable /dev/uinput (run it through scripts/vm/run)";
    ::close(fd);
    if (!fs::exists(kAdapter) || !fs::exists(kAdapterFarEnd) || !fs::exists(kMonitorLine))
        return "needs the USB serial adapter and the monitor line of scripts/vm/run's machine";
    return {};
}

#define SKIP_WITHOUT_REAL_KERNEL()                                                                \
    do {                                                                                          \
        if (const std::string why = vmtest::whyNoRealKernel(); !why.empty()) GTEST_SKIP() << why; \
    } while (false)

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A serial line in raw mode at 115200 baud; -1 when it does not open.
inline int openRawLine(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    termios mode{};
    if (::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::cfsetspeed(&mode, B115200);
        ::tcsetattr(fd, TCSANOW, &mode);
    }
    return fd;
}

// The controller's side of the adapter: what is written here arrives on
// /dev/ttyUSB0 as if a controller had sent it.
class Controller {
public:
    Controller() : fd_(openRawLine(kAdapterFarEnd)) {}
    ~Controller() {
        if (fd_ >= 0) ::close(fd_);
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    bool send(const std::string& bytes) const {
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A binary frame: start byte, X, Y, key bits, check byte.
inline std::string frame(int x, int y, unsigned keys) {
    std::string bytes{char(0xAA), char(std::int8_t(x)), char(std::int8_t(y)), char(keys & 0x3F)};
    bytes.push_back(char(bytes[0] ^ bytes[1] ^ bytes[2] ^ bytes[3]));
    return bytes;
}

// The QEMU monitor, reached through the guest's second serial line.
class Monitor {
public:
    Monitor() : fd_(openRawLine(kMonitorLine)) {
        // Whatever the monitor said before (its greeting) is dropped; an
        // empty line clears any half line it has.
        command("");
    }
    ~Monitor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Runs one monitor command; its answer up to the next prompt.
    std::string command(const std::string& text) {
        if (fd_ < 0) return "monitor line not open";
        ::tcflush(fd_, TCIFLUSH);
        const std::string line = text + "\r";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "write failed";
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (answer.find("(qemu)") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer;
    }
    // Pulls the adapter out; true once /dev/ttyUSB0 is gone.
    bool unplugAdapter() {
        command("device_del us0");
        return waitFor([] { return !fs::exists(kAdapter); });
    }
    // Plugs it in again; true once /dev/ttyUSB0 is back.
    bool plugAdapter() {
        command("device_add usb-serial,chardev=s0,id=us0");
        return waitFor([] { return fs::exists(kAdapter); });
    }

private:
    int fd_;
};

// The USB serial ports present now (ttyUSB*), sorted.
inline std::vector<std::string> usbSerialPorts() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty"))
        if (entry.path().filename().string().rfind("ttyUSB", 0) == 0) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Descriptors of process pid open on path (compared by device number).
inline int descriptorsOn(pid_t pid, const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return 0;
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat open {};
        if (::stat(entry.path().c_str(), &open) == 0 && S_ISCHR(open.st_mode) && open.st_rdev == target.st_rdev)
            ++count;
    }
    return count;
}

// Descriptors of process pid whose target names a USB serial port.
inline std::vector<std::string> usbSerialDescriptors(pid_t pid) {
    std::vector<std::string> targets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.find("ttyUSB") != std::string::npos) targets.push_back(entry.path().string() + " -> " + target);
    }
    return targets;
}

// User plus system CPU time of process pid, in clock ticks.
inline long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

inline long ticksPerSecond() { return ::sysconf(_SC_CLK_TCK); }

// Context switches of every thread of process pid so far: a thread that
// spins on a lost port (read, short pause, read again) wakes hundreds of
// times a second, however slow the emulated machine runs.
inline long contextSwitches(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// The input device of this name: its event node and joystick node (empty
// when there is none).
struct InputNodes {
    std::string event;
    std::string joystick;
};

inline std::optional<InputNodes> findInputDevice(const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/sys/class/input")) {
        const std::string node = entry.path().filename();
        if (node.rfind("event", 0) != 0) continue;
        std::ifstream in(entry.path() / "device" / "name");
        std::string found;
        std::getline(in, found);
        if (found != name) continue;
        InputNodes nodes{"/dev/input/" + node, {}};
        for (const auto& sibling : fs::directory_iterator(entry.path() / "device"))
            if (sibling.path().filename().string().rfind("js", 0) == 0)
                nodes.joystick = "/dev/input/" + sibling.path().filename().string();
        return nodes;
    }
    return std::nullopt;
}

// Waits until the device of this name has both nodes, for a game to open.
inline std::optional<InputNodes> waitForInputDevice(const std::string& name) {
    std::optional<InputNodes> nodes;
    waitFor([&] {
        nodes = findInputDevice(name);
        return nodes && !nodes->joystick.empty() && fs::exists(nodes->event) && fs::exists(nodes->joystick);
    });
    if (nodes && (nodes->joystick.empty() || !fs::exists(nodes->joystick))) return std::nullopt;
    return nodes;
}

// The joystick's state as evdev tells it.
class EvdevReader {
public:
    explicit EvdevReader(const std::string& node) {
        fd_ = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && libevdev_new_from_fd(fd_, &device_) != 0) device_ = nullptr;
    }
    ~EvdevReader() {
        if (device_ != nullptr) libevdev_free(device_);
        if (fd_ >= 0) ::close(fd_);
    }
    EvdevReader(const EvdevReader&) = delete;
    EvdevReader& operator=(const EvdevReader&) = delete;
    libevdev* device() const { return device_; }
    // Takes in every waiting event; the number taken.
    int drain() {
        int taken = 0;
        input_event event{};
        int rc = 0;
        while (device_ != nullptr && (rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event)) >= 0) {
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                while (libevdev_next_event(device_, LIBEVDEV_READ_FLAG_SYNC, &event) == LIBEVDEV_READ_STATUS_SYNC) {
                }
            }
            ++taken;
        }
        return taken;
    }
    int value(unsigned type, unsigned code) {
        drain();
        return device_ != nullptr ? libevdev_get_event_value(device_, type, code) : -1;
    }

private:
    int fd_ = -1;
    libevdev* device_ = nullptr;
};

// The joystick's state as joydev tells it (the interface most games read).
class JoydevReader {
public:
    explicit JoydevReader(const std::string& node) : fd_(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~JoydevReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    JoydevReader(const JoydevReader&) = delete;
    JoydevReader& operator=(const JoydevReader&) = delete;
    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void drain() {
        js_event event{};
        while (fd_ >= 0 && ::read(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            const unsigned type = event.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_AXIS && event.number < axes.size()) axes[event.number] = event.value;
            if (type == JS_EVENT_BUTTON && event.number < buttons.size()) buttons[event.number] = event.value;
        }
    }
    std::array<int, 2> axes{};
    std::array<int, 6> buttons{};

private:
    int fd_;
};

}  // namespace vmtest
