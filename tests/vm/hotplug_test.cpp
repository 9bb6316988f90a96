// A real USB serial adapter unplugged and plugged in again under the real
// tessaly and skerrit: the lost port is noticed once, nothing spins while it
// is gone (wake-ups counted, CPU time printed), every descriptor on it is closed so that the
// kernel gives the adapter back under its name, and tessaly restarts the
// device at its next port check and drives the joystick again. A game
// holding the joystick open across it keeps the same node, sees the stick
// centred and every key released while the controller is gone, and sees it
// move again afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <climits>

#include "tests/vm/guest_tessaly.h"

using namespace tessaly::shell;

namespace {

using namespace vmtest;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// What process pid does over the next seconds: CPU time (seconds) and
// context switches of all its threads.
struct Activity {
    double cpu = 0;
    long switches = 0;
};
Activity activityOver(pid_t pid, int seconds) {
    const long ticks = cpuTicks(pid);
    const long switches = contextSwitches(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return {double(cpuTicks(pid) - ticks) / double(ticksPerSecond()), contextSwitches(pid) - switches};
}

// No spin: few wake-ups (a reader retrying every millisecond makes about
// 3000 in 3 s). The CPU time is printed, not judged: under emulation on a
// busy machine ordinary work (the 5-second port check) can take seconds.
constexpr long kSwitchesOfAQuietProcess = 300;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class GuestHotPlug : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_KERNEL();
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        // The next test finds the adapter plugged in.
        if (whyNoRealKernel().empty() || !fs::exists(kAdapter)) monitor().plugAdapter();
    }
    Monitor& monitor() {
        if (!monitor_) monitor_.emplace();
        return *monitor_;
    }
    // The real tessaly with one serial device, Pad, on the adapter.
    qttest::Program startTessaly() {
        writeTessalySettings(dir_, padSettings("/dev/ttyUSB0"));
        return qttest::Program(TESSALY_BINARY, tessalyEnvironment(dir_), dir_.path(), "tessaly");
    }

    qttest::TempDir dir_;
    std::optional<Monitor> monitor_;
};

TEST_F(GuestHotPlug, TessalyMarksTheLostAdapterAndRestartsItsDeviceWhenItReturns) {
    qttest::Program tessaly = startTessaly();
    const auto nodes = waitForInputDevice("tessaly vJoy 1");
    ASSERT_TRUE(nodes) << tessaly.errors();
    Controller controller;
    const auto pressed = [&](unsigned code, const std::string& line) {
        return keyReaches(controller, "tessaly vJoy 1", code, line);
    };
    ASSERT_TRUE(pressed(BTN_TRIGGER, "Key1 Pressed\n")) << tessaly.errors();
    ASSERT_EQ(descriptorsOn(tessaly.pid(), kAdapter), 1);

    const auto unplugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(monitor().unplugAdapter());
    const std::string lostLine = "设备 'Pad' 的串口 /dev/ttyUSB0 已断开连接";
    ASSERT_TRUE(vmtest::waitFor([&] { return tessaly.output().find(lostLine) != std::string::npos; }))
        << tessaly.output() << tessaly.errors();
    std::printf("figure: tessaly noticed the unplug after %.2f s\n", secondsSince(unplugged));
    // Every descriptor on the adapter is closed, so nothing holds its name.
    EXPECT_TRUE(vmtest::waitFor([&] { return usbSerialDescriptors(tessaly.pid()).empty(); }))
        << ::testing::PrintToString(usbSerialDescriptors(tessaly.pid()));
    const Activity idle = activityOver(tessaly.pid(), 3);
    std::printf("figure: tessaly over 3 s with the adapter gone: CPU %.2f s, %ld context switches\n", idle.cpu,
                idle.switches);
    EXPECT_LT(idle.switches, kSwitchesOfAQuietProcess) << "a reader spinning on the lost port";
    EXPECT_EQ(count(tessaly.output(), lostLine), 1u) << tessaly.output();
    EXPECT_EQ(count(tessaly.errors(), "设备 'Pad' (ID: 1) 的串口已断开连接"), 1u) << tessaly.errors();

    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(monitor().plugAdapter());
    EXPECT_EQ(usbSerialPorts(), std::vector<std::string>{"ttyUSB0"});
    ASSERT_TRUE(vmtest::waitFor([&] {
        return tessaly.errors().find("设备 'Pad' 已成功自动重新加载") != std::string::npos;
    })) << tessaly.errors();
    std::printf("figure: device restarted %.2f s after the replug (the port check runs every 5 s)\n",
                secondsSince(plugged));
    EXPECT_TRUE(pressed(BTN_THUMB, "Key2 Pressed\n")) << tessaly.errors();
    EXPECT_EQ(count(tessaly.output(), lostLine), 1u) << tessaly.output();

    tessaly.signal(SIGTERM);
    EXPECT_EQ(tessaly.wait(kWaitMs), std::optional<int>(0)) << tessaly.errors();
}

// What tessaly sends for a controller axis value (-128 to 127).
int reported(int axis) { return std::clamp(((axis + 127) * 32768) / 254, 0, 32768); }

// What a game that opens the joystick node now is told first: joydev's
// JS_EVENT_INIT events, one for every axis and button with its current
// value. Empty when the node does not open or an event is missing.
struct JoydevSnapshot {
    std::vector<int> axes, buttons;
};
std::optional<JoydevSnapshot> freshJoydevSnapshot(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char axes = 0, buttons = 0;
    JoydevSnapshot snapshot;
    if (::ioctl(fd, JSIOCGAXES, &axes) == 0 && ::ioctl(fd, JSIOCGBUTTONS, &buttons) == 0) {
        snapshot.axes.assign(axes, INT_MIN);
        snapshot.buttons.assign(buttons, INT_MIN);
        js_event event{};
        while (::read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) &&
               (event.type & JS_EVENT_INIT) != 0) {
            const unsigned type = event.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_AXIS && event.number < axes) snapshot.axes[event.number] = event.value;
            if (type == JS_EVENT_BUTTON && event.number < buttons) snapshot.buttons[event.number] = event.value;
        }
    }
    ::close(fd);
    const auto told = [](const std::vector<int>& values) {
        return !values.empty() && std::find(values.begin(), values.end(), INT_MIN) == values.end();
    };
    if (!told(snapshot.axes) || !told(snapshot.buttons)) return std::nullopt;
    return snapshot;
}

std::string describe(const std::optional<JoydevSnapshot>& snapshot) {
    if (!snapshot) return "no snapshot";
    return "axes " + ::testing::PrintToString(snapshot->axes) + ", buttons " +
           ::testing::PrintToString(snapshot->buttons);
}

bool centred(const std::optional<JoydevSnapshot>& snapshot) {
    const auto zero = [](const std::vector<int>& values) {
        return std::all_of(values.begin(), values.end(), [](int value) { return value == 0; });
    };
    return snapshot && zero(snapshot->axes) && zero(snapshot->buttons);
}

// The input device behind an event node (its /sys/devices path): the same
// one while the joystick lives, a new one if it was made again.
std::string inputDeviceOf(const std::string& eventNode) {
    std::error_code error;
    return fs::canonical(fs::path("/sys/class/input") / fs::path(eventNode).filename() / "device", error).string();
}

// The node's device number: what a game holding it open is bound to.
dev_t deviceNumberOf(const std::string& node) {
    struct stat status {};
    return ::stat(node.c_str(), &status) == 0 ? status.st_rdev : 0;
}

// Whether a descriptor open on an input node still reaches a live device:
// the kernel hangs up on every open descriptor of a device it removes.
bool hungUp(int fd) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

TEST_F(GuestHotPlug, TheJoystickStaysAndIsCentredWhileTheAdapterIsGone) {
    qttest::Program tessaly = startTessaly();
    const auto nodes = waitForInputDevice("tessaly vJoy 1");
    ASSERT_TRUE(nodes) << tessaly.errors();
    const std::string device = inputDeviceOf(nodes->event);
    const dev_t eventNumber = deviceNumberOf(nodes->event), joystickNumber = deviceNumberOf(nodes->joystick);
    ASSERT_FALSE(device.empty());
    // A game that has the joystick open all along, through evdev and joydev.
    EvdevReader evdev(nodes->event);
    JoydevReader joydev(nodes->joystick);
    ASSERT_TRUE(evdev.device() != nullptr && joydev.open());

    // The controller holds keys 1, 3 and 6 down, the stick up and to the right.
    Controller controller;
    const auto holds = [&](int x, int y, unsigned keys) {
        return vmtest::waitFor([&] {
            controller.send(frame(x, y, keys));
            return vmtest::waitFor(
                [&] {
                    bool same = evdev.value(EV_ABS, ABS_X) == reported(x) && evdev.value(EV_ABS, ABS_Y) == reported(y);
                    for (unsigned i = 0; i < 6; ++i)
                        same = same && evdev.value(EV_KEY, BTN_TRIGGER + i) == int((keys >> i) & 1);
                    return same;
                },
                500);
        });
    };
    ASSERT_TRUE(holds(100, -90, 0x25)) << tessaly.errors();
    const auto held = freshJoydevSnapshot(nodes->joystick);
    ASSERT_TRUE(held && held->axes[0] > 0 && held->axes[1] < 0 && held->buttons[0] == 1 && held->buttons[2] == 1 &&
                held->buttons[5] == 1)
        << describe(held);

    const auto unplugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(monitor().unplugAdapter());
    std::optional<JoydevSnapshot> gone;
    const auto allReleased = [&] {
        for (unsigned i = 0; i < 6; ++i)
            if (evdev.value(EV_KEY, BTN_TRIGGER + i) != 0) return false;
        return true;
    };
    const bool centredInTime = vmtest::waitFor([&] {
        gone = freshJoydevSnapshot(nodes->joystick);
        return centred(gone) && evdev.value(EV_ABS, ABS_X) == reported(0) &&
               evdev.value(EV_ABS, ABS_Y) == reported(0) && allReleased();
    });
    EXPECT_TRUE(centredInTime) << describe(gone) << "; evdev X " << evdev.value(EV_ABS, ABS_X) << " Y "
                               << evdev.value(EV_ABS, ABS_Y) << "\n"
                               << tessaly.errors();
    if (centredInTime) std::printf("figure: the joystick centred %.2f s after the unplug\n", secondsSince(unplugged));
    // Centred, not taken away: the same device behind the same nodes, and
    // the game's descriptors still live.
    EXPECT_TRUE(vmtest::waitFor([&] { return tessaly.output().find("已断开连接") != std::string::npos; }))
        << tessaly.output();
    EXPECT_EQ(inputDeviceOf(nodes->event), device);
    EXPECT_EQ(deviceNumberOf(nodes->event), eventNumber);
    EXPECT_EQ(deviceNumberOf(nodes->joystick), joystickNumber);
    EXPECT_FALSE(hungUp(libevdev_get_fd(evdev.device())));
    EXPECT_FALSE(hungUp(joydev.fd()));
    joydev.drain();
    EXPECT_EQ(joydev.axes, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(joydev.buttons, (std::array<int, 6>{}));

    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(monitor().plugAdapter());
    // The port check restarts the device; the controller moves the same node.
    const bool movedAgain = holds(-70, 110, 0x12);
    EXPECT_TRUE(movedAgain) << tessaly.errors();
    if (movedAgain)
        std::printf("figure: the joystick moved again %.2f s after the replug (the port check runs every 5 s)\n",
                    secondsSince(plugged));
    EXPECT_EQ(inputDeviceOf(nodes->event), device);
    EXPECT_EQ(deviceNumberOf(nodes->joystick), joystickNumber);
    const auto moved = freshJoydevSnapshot(nodes->joystick);
    EXPECT_TRUE(moved && moved->axes[0] < 0 && moved->axes[1] > 0 && moved->buttons[1] == 1 && moved->buttons[4] == 1)
        << describe(moved);
    EXPECT_NE(tessaly.errors().find("设备 'Pad' 已成功自动重新加载"), std::string::npos) << tessaly.errors();

    tessaly.signal(SIGTERM);
    EXPECT_EQ(tessaly.wait(kWaitMs), std::optional<int>(0)) << tessaly.errors();
}

// A UDP endpoint on the loopback for the relayed frames.
class Sink {
public:
    Sink() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Sink() { ::close(fd_); }
    int port() const { return port_; }
    std::string receive(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    void sendTo(int port, const std::string& text) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_;
    int port_ = 0;
};

TEST_F(GuestHotPlug, SkerritRelaysTheControllerAndGoesQuietWhenItIsUnplugged) {
    constexpr int kListenPort = 47021;
    Sink sink;
    qttest::writeFile(dir_ / "config.ini", "[UDP LISTENING]\nip = 0.0.0.0\nport = " + std::to_string(kListenPort) +
                                               "\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port()) +
                                               "\n[COM PORT]\nports = /dev/ttyUSB0\n[BODYIDS]\nART = 1\n");
    qttest::Program skerrit(SKERRIT_BINARY, {}, dir_.path(), "skerrit");
    ASSERT_TRUE(vmtest::waitFor([&] { return skerrit.output().find("comms.push_back end") != std::string::npos; }))
        << skerrit.output() << skerrit.errors();
    EXPECT_EQ(descriptorsOn(skerrit.pid(), kAdapter), 1);
    // What the kernel's USB serial driver reports once the relay set the line.
    EXPECT_NE(skerrit.output().find("/dev/ttyUSB0 read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR "
                                    "off; crtscts=0 ixon=0 ixoff=0 icanon=0\n"),
              std::string::npos)
        << skerrit.output();
    Controller controller;
    // A frame relayed with the controller's key 2 down: "[2 0.00 0.00]" ends its record.
    const auto relayed = [&](const std::string& wanted, bool sendKey) {
        return vmtest::waitFor([&] {
            if (sendKey) controller.send("Key2 Pressed\r\n");
            sink.sendTo(kListenPort, "fr 7\r\n");
            const std::string frame = sink.receive(500);
            return frame.find(wanted) != std::string::npos;
        });
    };
    ASSERT_TRUE(relayed("6df2 1 1 ", false)) << skerrit.output();
    ASSERT_TRUE(relayed("[2 0.00 0.00]", true)) << skerrit.output();

    // Lines the repeated key sends still bring in are printed first.
    std::string before;
    vmtest::waitFor([&] {
        const std::string now = skerrit.output() + skerrit.errors();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        before = skerrit.output() + skerrit.errors();
        return now == before;
    });
    ASSERT_TRUE(monitor().unplugAdapter());
    EXPECT_TRUE(vmtest::waitFor([&] { return usbSerialDescriptors(skerrit.pid()).empty(); }))
        << ::testing::PrintToString(usbSerialDescriptors(skerrit.pid()));
    const Activity idle = activityOver(skerrit.pid(), 3);
    std::printf("figure: skerrit over 3 s with the adapter gone: CPU %.2f s, %ld context switches\n", idle.cpu,
                idle.switches);
    EXPECT_LT(idle.switches, kSwitchesOfAQuietProcess) << "a reader spinning on the lost port";
    const std::string after = skerrit.output() + skerrit.errors();
    std::printf("skerrit printed on the unplug: \"%s\"\n", after.substr(before.size()).c_str());
    EXPECT_LE(count(after.substr(before.size()), "\n"), 1u) << after.substr(before.size());

    // Back under its name; skerrit does not reopen it (its records keep the
    // last values) and goes on relaying.
    ASSERT_TRUE(monitor().plugAdapter());
    EXPECT_EQ(usbSerialPorts(), std::vector<std::string>{"ttyUSB0"});
    EXPECT_TRUE(relayed("[2 0.00 0.00]", false)) << skerrit.output();
    EXPECT_EQ(descriptorsOn(skerrit.pid(), kAdapter), 0);
    sink.sendTo(kListenPort, "exit");
    EXPECT_EQ(skerrit.wait(kWaitMs), std::optional<int>(0)) << skerrit.output();
}

}  // namespace
