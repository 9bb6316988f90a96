// Not a test: prints how long a controller frame takes from the adapter's
// far end to the joystick's evdev event in the guest, through the real
// tessaly, and through a minimal reader that writes straight to uinput (the
// floor), with their ratio. Run it with scripts/vm/run; elsewhere it says why
// it cannot and ends with 77 (ctest's skip code here).
#include <libevdev/libevdev-uinput.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/vm/guest_tessaly.h"

namespace {

using namespace vmtest;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 100;

// Sends frames that toggle Key1 and times each until evdev shows it; a frame
// that shows nothing within 2 s (lost on the way) is counted and sent again.
std::vector<double> measure(const std::string& eventNode, const Controller& controller, int& lost) {
    std::vector<double> millis;
    lost = 0;
    const int fd = ::open(eventNode.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return millis;
    input_event event{};
    while (::read(fd, &event, sizeof event) > 0) {
    }
    int pressed = 1;
    while (static_cast<int>(millis.size()) < kFrames && lost < kFrames) {
        const auto start = Clock::now();
        controller.send(frame(0, 0, pressed ? 0x01 : 0x00));
        bool seen = false;
        while (!seen) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            while (::read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event))
                if (event.type == EV_KEY && event.code == BTN_TRIGGER && event.value == pressed) seen = true;
        }
        if (!seen) {
            ++lost;
            continue;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        pressed = 1 - pressed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return millis;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())))];
}

// The floor: read the adapter, write the key straight to a uinput device.
class MinimalReader {
public:
    MinimalReader() {
        libevdev* description = libevdev_new();
        libevdev_set_name(description, "floor joystick");
        libevdev_enable_event_type(description, EV_KEY);
        libevdev_enable_event_code(description, EV_KEY, BTN_TRIGGER, nullptr);
        libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &device_);
        libevdev_free(description);
        port_ = openRawLine(kAdapter);
        thread_ = std::thread([this] { run(); });
    }
    ~MinimalReader() {
        stop_ = true;
        thread_.join();
        if (port_ >= 0) ::close(port_);
        if (device_ != nullptr) libevdev_uinput_destroy(device_);
    }
    bool ready() const { return device_ != nullptr && port_ >= 0; }

private:
    void run() {
        // A frame may come in pieces: the bytes are gathered until five.
        unsigned char bytes[64];
        std::size_t have = 0;
        while (!stop_) {
            pollfd p{port_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(port_, bytes + have, sizeof bytes - have);
            if (n <= 0) return;
            have += static_cast<std::size_t>(n);
            while (have > 0 && bytes[0] != 0xAA) std::memmove(bytes, bytes + 1, --have);
            if (have < 5) continue;
            if (device_ != nullptr) {
                libevdev_uinput_write_event(device_, EV_KEY, BTN_TRIGGER, bytes[3] & 1);
                libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0);
            }
            std::memmove(bytes, bytes + 5, have - 5);
            have -= 5;
        }
    }
    libevdev_uinput* device_ = nullptr;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void print(const char* what, const std::vector<double>& millis, int lost) {
    std::printf("%-36s frames %3zu (lost %d)  p50 %7.2f ms  p99 %7.2f ms\n", what, millis.size(), lost,
                percentile(millis, 0.5), percentile(millis, 0.99));
}

}  // namespace

int main() {
    if (const std::string why = whyNoRealKernel(); !why.empty()) {
        std::printf("latency bench skipped: %s\n", why.c_str());
        return 77;
    }
    Controller controller;
    std::vector<double> floor;
    int floorLost = 0;
    int tessalyLost = 0;
    {
        MinimalReader reader;
        const auto nodes = waitForInputDevice("floor joystick");
        if (!reader.ready() || !nodes) {
            std::printf("the minimal reader did not start\n");
            return 1;
        }
        floor = measure(nodes->event, controller, floorLost);
    }

    qttest::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    writeTessalySettings(dir, padSettings("/dev/ttyUSB0"));
    std::vector<double> tessaly;
    {
        qttest::Program program(TESSALY_BINARY, tessalyEnvironment(dir), dir.path(), "tessaly");
        const auto nodes = waitForInputDevice("tessaly vJoy 1");
        if (!nodes) {
            std::printf("tessaly made no joystick\n%s", program.errors().c_str());
            return 1;
        }
        // Its reader opens the port a moment after the joystick exists.
        waitFor([&] { return descriptorsOn(program.pid(), kAdapter) > 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        tessaly = measure(nodes->event, controller, tessalyLost);
        program.signal(SIGTERM);
        program.wait(kWaitMs);
    }

    std::printf("controller frame on the adapter's far end -> evdev event in the guest (emulated, TCG)\n");
    print("minimal reader straight to uinput", floor, floorLost);
    print("tessaly with libvJoyInterface.so", tessaly, tessalyLost);
    if (!floor.empty() && !tessaly.empty())
        std::printf("ratio tessaly / floor: p50 %.2f  p99 %.2f\n", percentile(tessaly, 0.5) / percentile(floor, 0.5),
                    percentile(tessaly, 0.99) / percentile(floor, 0.99));
    return floor.empty() || tessaly.empty() ? 1 : 0;
}
