// Not a test: the floor of vm_latency_bench, a process of its own that does
// the least tessaly's path does. It reads controller frames from the serial
// adapter (as tessaly has set the line up: it never changes the mode), and
// writes each as a position report to its own uinput joystick, "floor vJoy 1",
// with the same description and the same nine events per report that
// tessaly's vJoy library writes. Ends on SIGTERM.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "device/hid_simulator.h"
#include "device/vjoy_uinput/joystick_description.h"
#include "device/vjoy_uinput/report_events.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// One five-byte frame (0xAA, x, y, keys, checksum) as tessaly's vJoy library
// would get it: the same report, the same events.
bool writeFrame(libevdev_uinput* device, const unsigned char* frame) {
    std::array<bool, 6> keys{};
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = ((frame[3] >> k) & 1) != 0;
    const VJoyPositionReport report =
        makePositionReport(1, static_cast<signed char>(frame[1]), static_cast<signed char>(frame[2]), keys);
    for (const UinputEvent& event : eventsForReport(report)) {
        if (libevdev_uinput_write_event(device, event.type, event.code, event.value) != 0) return false;
    }
    return true;
}

// Reads the adapter until SIGTERM; the bytes are gathered until a frame is whole.
int relayFrames(int port, libevdev_uinput* device) {
    unsigned char bytes[64];
    std::size_t have = 0;
    while (stopRequested == 0) {
        pollfd p{port, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(port, bytes + have, sizeof bytes - have);
        if (n <= 0) continue;
        have += static_cast<std::size_t>(n);
        while (have > 0 && bytes[0] != 0xAA) std::memmove(bytes, bytes + 1, --have);
        while (have >= 5) {
            if (!writeFrame(device, bytes)) return 1;
            std::memmove(bytes, bytes + 5, have - 5);
            have -= 5;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* adapter = argc > 1 ? argv[1] : "/dev/ttyUSB0";
    std::signal(SIGTERM, requestStop);
    const int port = ::open(adapter, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (port < 0) {
        std::fprintf(stderr, "latency floor: %s: %s\n", adapter, std::strerror(errno));
        return 1;
    }
    libevdev* description = describeJoystick("floor", 1);
    libevdev_uinput* device = nullptr;
    const int created = description == nullptr
                            ? -1
                            : libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &device);
    if (description != nullptr) libevdev_free(description);
    if (created != 0) {
        std::fprintf(stderr, "latency floor: no uinput joystick\n");
        return 1;
    }
    const int status = relayFrames(port, device);
    libevdev_uinput_destroy(device);
    ::close(port);
    return status;
}
