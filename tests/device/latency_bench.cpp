// device-latency-bench: how long a controller line takes from the moment it
// is written to a pseudo-terminal (or sent as a UDP datagram) until the fake
// vJoy library's UpdateVJD is called. Prints figures; asserts nothing.
// Usage: device-latency-bench [count]   (default 2000 per source)
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "tests/device/hid_simulator_test_access.h"
#include "tests/fakes/fake_vjoy.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using Clock = std::chrono::steady_clock;

// Shared between the update hook, which runs on whatever thread calls UpdateVJD, and measure on
// the main thread. The mutex guards reports and last, and arrived wakes the waiter each time
// reports grows.
struct Probe {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t reports = 0;
    Clock::time_point last;
};

// The clock is read before the lock is taken, so time spent waiting for the mutex is not counted
// as delay. last and reports change together under the lock, so the waiter always sees a matching
// pair.
void onUpdate(void* context, unsigned, std::int32_t, std::int32_t, std::uint32_t) {
    const auto now = Clock::now();
    auto* probe = static_cast<Probe*>(context);
    std::lock_guard lock(probe->mutex);
    probe->last = now;
    ++probe->reports;
    probe->arrived.notify_all();
}

// A UI with no window: posted messages are dropped and notices go to stderr, so a failure during
// the run still shows.
class NoUi : public DeviceUi {
public:
    void postToWindow(unsigned, std::uintptr_t) override {}
    void showNotice(const DeviceNotice& notice) override {
        std::fprintf(stderr, "notice %d %s\n", static_cast<int>(notice.kind), toUtf8(notice.description).c_str());
    }
};

// Sends each input, waits for its report, returns the delays in microseconds.
template <typename Send>
std::vector<double> measure(Probe& probe, int count, Send send) {
    std::vector<double> delays;
    delays.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::unique_lock lock(probe.mutex);
        // The count is read before sending so that the new report can be told apart from earlier
        // ones. The lock is then released so the hook, which locks the same mutex, can run while
        // send works.
        const std::uint64_t before = probe.reports;
        lock.unlock();
        const auto sent = Clock::now();
        send(i);
        lock.lock();
        // Waits at most 5 s for the count to pass before. On time-out the loop stops and returns
        // the delays gathered so far, which may be fewer than count.
        if (!probe.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return probe.reports > before; })) {
            std::fprintf(stderr, "no report for input %d\n", i);
            break;
        }
        // The delay runs to the time the hook stamped, not to when this thread woke, so the
        // waiter's scheduling is left out.
        delays.push_back(std::chrono::duration<double, std::micro>(probe.last - sent).count());
    }
    return delays;
}

void print(const char* what, std::vector<double> delays) {
    if (delays.empty()) return;
    std::sort(delays.begin(), delays.end());
    // Picks a percentile by truncating the index. With 2000 delays, the median reads index 999
    // (0.5 × 1999 = 999.5) and p99 reads index 1979 (0.99 × 1999 = 1979.01).
    const auto at = [&](double q) { return delays[static_cast<std::size_t>(q * (delays.size() - 1))]; };
    std::printf("%-26s n=%zu  min %.0f us  median %.0f us  p99 %.0f us  max %.0f us\n", what, delays.size(),
                delays.front(), at(0.5), at(0.99), delays.back());
}

}  // namespace

int main(int argc, char** argv) {
    // Any count below 1 becomes 1, including a non-number that atoi reads as 0.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    ::unsetenv("FAKE_VJOY_LOG");  // measure the path, not the fake's log writes

    // The fake through the real loading path: by name when LD_LIBRARY_PATH
    // names its folder, else through an SDK folder laid out here.
    const auto sdk = std::filesystem::temp_directory_path() / ("device-latency-bench-" + std::to_string(::getpid()));
    // The folder name carries the process id so that runs at the same time do not collide.
    std::filesystem::create_directories(sdk / "x64");
    std::filesystem::create_symlink(FAKE_VJOY_DIR "/libvJoyInterface.so", sdk / "x64" / "libvJoyInterface.so");
    ::setenv("VJOY_SDK_DIR", sdk.c_str(), 1);
    NoUi ui;
    // The UI is set before loading so that notices raised while loading are printed.
    setDeviceUi(&ui);
    const bool loaded = loadVJoyLibrary();
    // The folder goes right after the load, whether or not it worked. A failed load ends the bench
    // with 1.
    std::filesystem::remove_all(sdk);
    if (!loaded) return 1;
    // RTLD_NOLOAD returns a handle only for a library already in the process, so this finds the
    // copy loadVJoyLibrary brought in without loading another.
    void* fake = ::dlopen("libvJoyInterface.so", RTLD_NOW | RTLD_NOLOAD);
    auto setHook =
        fake ? reinterpret_cast<void (*)(FakeVJoyUpdateHook, void*)>(::dlsym(fake, "FakeVJoySetUpdateHook")) : nullptr;
    // Without FakeVJoySetUpdateHook the bench cannot see UpdateVJD calls, so it refuses to run.
    if (setHook == nullptr) {
        std::fprintf(stderr, "the loaded library is not the fake\n");
        return 1;
    }
    Probe probe;
    setHook(&onUpdate, &probe);

    // Serial: a pseudo-terminal, the controller writing on the master side.
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) return 1;
    DeviceSettings serial;
    serial.SerialPort = fromUtf8(name);
    serial.BaudRate = 115200;
    serial.JoystickId = 1;
    if (!createRuntimeObject(serial)) return 1;
    // Pressed and Released alternate, so each input differs from the one before it.
    const std::string lines[2] = {"Key1 Pressed\n", "Key1 Released\n"};
    print("serial line -> UpdateVJD", measure(probe, count, [&](int i) {
              const std::string& line = lines[i % 2];
              [[maybe_unused]] auto n = ::write(master, line.data(), line.size());
          }));
    const unsigned char frames[2][5] = {{0xAA, 0, 0, 1, 0xAB}, {0xAA, 0, 0, 0, 0xAA}};
    print("serial frame -> UpdateVJD",
          measure(probe, count, [&](int i) { [[maybe_unused]] auto n = ::write(master, frames[i % 2], 5); }));

    // UDP: a datagram to the device's local port.
    DeviceSettings udp;
    // Port 0 lets the system pick the port. The loop below waits until the device has bound one
    // before it builds the address.
    udp.ConnectionType = 1;
    udp.UdpPort = 0;
    udp.JoystickId = 2;
    if (!createRuntimeObject(udp)) return 1;
    // back() is the UDP device, appended after the serial one.
    const auto device = runtimeList().back();
    while (devtest::boundUdpPort(*device) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(devtest::boundUdpPort(*device));
    print("UDP datagram -> UpdateVJD", measure(probe, count, [&](int i) {
              const std::string& line = lines[i % 2];
              ::sendto(sender, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
          }));

    const auto stopStart = Clock::now();
    clearRuntimeList();
    std::printf("%-26s %.0f us for 2 devices\n", "stop and destroy",
                std::chrono::duration<double, std::micro>(Clock::now() - stopStart).count());
    // The hook is removed before the handle is closed, so the fake keeps no pointer to this Probe
    // on main's stack.
    setHook(nullptr, nullptr);
    ::dlclose(fake);
    ::close(sender);
    ::close(master);
    ::close(slave);
    setDeviceUi(nullptr);
    releaseVJoyLibrary();
    return 0;
}
