// A real USB serial adapter unplugged and plugged in again under the real
// tessaly and skerrit: the lost port is noticed once, nothing spins while it
// is gone (wake-ups counted, CPU time printed), every descriptor on it is closed so that the
// kernel gives the adapter back under its name, and tessaly restarts the
// device at its next port check and drives the joystick again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/shell/qt/qt_test_support.h"
#include "tests/vm/vm_support.h"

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

    qttest::TempDir dir_;
    std::optional<Monitor> monitor_;
};

TEST_F(GuestHotPlug, TessalyMarksTheLostAdapterAndRestartsItsDeviceWhenItReturns) {
    qttest::writeFile(dir_ / "config" / "Tessaly" / "config.ini",
                      "[General]\nVersion=1.0\nDeviceCount=1\n"
                      "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=/dev/ttyUSB0\nBaudRate=115200\n"
                      "UdpPort=5000\nJoystickId=1\nInvertXAxis=0\nInvertYAxis=0\n");
    qttest::Program tessaly(TESSALY_BINARY,
                            {{"QT_QPA_PLATFORM", "offscreen"},
                             {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                             {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                             {"HOME", dir_.path().string()}},
                            dir_.path(), "tessaly");
    const auto nodes = waitForInputDevice("tessaly vJoy 1");
    ASSERT_TRUE(nodes) << tessaly.errors();
    Controller controller;
    const auto pressed = [&](unsigned code, const std::string& line) {
        EvdevReader evdev(findInputDevice("tessaly vJoy 1").value_or(InputNodes{}).event);
        return vmtest::waitFor([&] {
            controller.send(line);
            return vmtest::waitFor([&] { return evdev.value(EV_KEY, code) == 1; }, 500);
        });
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
