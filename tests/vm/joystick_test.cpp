// The joystick a game sees, made by the real tessaly with our
// libvJoyInterface.so on a real kernel: its evdev and joydev nodes, their
// shape, a table of controller inputs read back through both, inversion, two
// devices at once, and SIGTERM giving every joystick back. The controller is
// on a real USB serial adapter (/dev/ttyUSB0); a second device listens on UDP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "tests/vm/guest_tessaly.h"

using namespace tessaly::shell;

namespace {

using namespace vmtest;

// Device1 listens on this port, and the UDP test sends its frames here on the loopback.
constexpr int kUdpPort = 47011;

// What tessaly sends for a controller axis value (-128 to 128 after inversion).
int reported(int axis) { return std::clamp(((axis + 127) * 32768) / 254, 0, 32768); }

// What joydev makes of an evdev value of an axis from 0 to 32768 (its
// correction with the range's centre and no flat zone).
int throughJoydev(int value) {
    // The coefficient works out to 2^15, so the result is simply (value - 16384) * 2. For example,
    // 16384 gives 0, 32768 gives 32768 clamped to 32767, and 0 gives -32768 clamped to -32767.
    const int centre = 16384;
    const int coefficient = (1 << 29) / 16384;
    const long scaled = (static_cast<long>(value - centre) * coefficient) >> 14;
    return static_cast<int>(std::clamp<long>(scaled, -32767, 32767));
}

class GuestJoystick : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_KERNEL();
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // Two devices: Device0 is on the serial adapter as joystick 1 with no inversion, and
        // Device1 (ConnectionType=1) listens on kUdpPort as joystick 2 with both axes inverted.
        // The node lookups below go by the names "tessaly vJoy 1" and "tessaly vJoy 2".
        qttest::writeFile(dir_ / "config" / "Tessaly" / "config.ini",
                          "[General]\nVersion=1.0\nDeviceCount=2\n"
                          "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=/dev/ttyUSB0\nBaudRate=115200\n"
                          "UdpPort=5000\nJoystickId=1\nInvertXAxis=0\nInvertYAxis=0\n"
                          "[Device1]\nName=Net\nConnectionType=1\nSerialPort=\nBaudRate=115200\n"
                          "UdpPort=" +
                              std::to_string(kUdpPort) + "\nJoystickId=2\nInvertXAxis=1\nInvertYAxis=1\n");
        // program_ is optional so that TearDown only signals a tessaly that was actually started.
        program_.emplace(TESSALY_BINARY, tessalyEnvironment(dir_), dir_.path(), "tessaly");
        serial_ = waitForInputDevice("tessaly vJoy 1");
        udp_ = waitForInputDevice("tessaly vJoy 2");
        ASSERT_TRUE(serial_ && udp_) << program_->errors();
    }
    void TearDown() override {
        if (program_) program_->signal(SIGTERM);
    }

    // Sends input until both readers show the expected state.
    template <typename Send>
    bool reaches(Send send, EvdevReader& evdev, JoydevReader& joydev, int x, int y, unsigned keys) {
        // The outer wait resends the input, because a frame can be lost while tessaly is still
        // bringing the device up. The inner wait gives each send up to 500 ms to show on both
        // readers.
        return vmtest::waitFor([&] {
            send();
            return vmtest::waitFor(
                [&] {
                    // Draining first reads the queued joydev events, so axes and buttons hold the
                    // latest state before they are compared.
                    joydev.drain();
                    // x and y are evdev values. The joydev side is expected to hold the same
                    // values after throughJoydev's correction.
                    bool same = evdev.value(EV_ABS, ABS_X) == x && evdev.value(EV_ABS, ABS_Y) == y &&
                                joydev.axes[0] == throughJoydev(x) && joydev.axes[1] == throughJoydev(y);
                    for (unsigned i = 0; i < 6; ++i) {
                        const int pressed = (keys >> i) & 1;
                        same = same && evdev.value(EV_KEY, BTN_TRIGGER + i) == pressed && joydev.buttons[i] == pressed;
                    }
                    return same;
                },
                500);
        });
    }

    qttest::TempDir dir_;
    std::optional<qttest::Program> program_;
    std::optional<InputNodes> serial_, udp_;
};

TEST_F(GuestJoystick, ShapeAGameRecognisesAsAJoystick) {
    // Both optionals are set here, because a failed ASSERT in SetUp keeps the test body from
    // running.
    for (const auto* nodes : {&*serial_, &*udp_}) {
        SCOPED_TRACE(nodes->event);
        EvdevReader evdev(nodes->event);
        libevdev* device = evdev.device();
        ASSERT_NE(device, nullptr);
        for (unsigned axis : {ABS_X, ABS_Y}) {
            ASSERT_TRUE(libevdev_has_event_code(device, EV_ABS, axis));
            EXPECT_EQ(libevdev_get_abs_minimum(device, axis), 0);
            EXPECT_EQ(libevdev_get_abs_maximum(device, axis), 32768);
        }
        int buttons = 0;
        // Every key code the device reports is counted, and each one must lie in the joystick
        // button block.
        for (unsigned code = 0; code < KEY_MAX; ++code) {
            if (!libevdev_has_event_code(device, EV_KEY, code)) continue;
            ++buttons;
            // Keyboard codes would make the device a keyboard to udev and games.
            EXPECT_TRUE(code >= BTN_JOYSTICK && code < BTN_GAMEPAD) << "code " << code;
        }
        EXPECT_GE(buttons, 6);

        JoydevReader joydev(nodes->joystick);
        ASSERT_TRUE(joydev.open());
        unsigned char axes = 0, keys = 0;
        char name[128] = {};
        ASSERT_EQ(::ioctl(joydev.fd(), JSIOCGAXES, &axes), 0);
        ASSERT_EQ(::ioctl(joydev.fd(), JSIOCGBUTTONS, &keys), 0);
        // JSIOCGNAME returns the length of the name it copied rather than 0, so any non-negative
        // result is success.
        ASSERT_GE(::ioctl(joydev.fd(), JSIOCGNAME(sizeof name), name), 0);
        EXPECT_EQ(axes, 2);
        EXPECT_GE(keys, 6);
        // Games that read either node see the same device name.
        EXPECT_EQ(std::string(name), libevdev_get_name(device));
    }
}

struct InputCase {
    const char* name;
    std::string bytes;
    // These are values before reported() maps them. The text cases expect 100 to hold as 127 and
    // 50 as 63.
    int x, y;  // controller axis values the state holds afterwards
    unsigned keys;
};

TEST_F(GuestJoystick, ControllerInputsReadBackThroughEvdevAndJoydev) {
    Controller controller;
    EvdevReader evdev(serial_->event);
    JoydevReader joydev(serial_->joystick);
    ASSERT_TRUE(evdev.device() != nullptr && joydev.open());
    const std::vector<InputCase> cases = {
        {"centre", frame(0, 0, 0), 0, 0, 0},
        {"X left end", frame(-128, 0, 0), -128, 0, 0},
        {"X right end", frame(127, 0, 0), 127, 0, 0},
        {"Y top end", frame(0, -128, 0), 0, -128, 0},
        {"Y bottom end", frame(0, 127, 0), 0, 127, 0},
        {"Key1 alone", frame(0, 0, 0x01), 0, 0, 0x01},
        {"Key2 alone", frame(0, 0, 0x02), 0, 0, 0x02},
        {"Key3 alone", frame(0, 0, 0x04), 0, 0, 0x04},
        {"Key4 alone", frame(0, 0, 0x08), 0, 0, 0x08},
        {"Key5 alone", frame(0, 0, 0x10), 0, 0, 0x10},
        {"Key6 alone", frame(0, 0, 0x20), 0, 0, 0x20},
        {"back to centre", frame(0, 0, 0), 0, 0, 0},
        {"text: Key3 Pressed", "Key3 Pressed\n", 0, 0, 0x04},
        {"text: Joystick_X 100", "Joystick_X 100\n", 127, 0, 0x04},
        {"text: Joystick_Y:-100 (CR LF)", "Joystick_Y:-100\r\n", 127, -127, 0x04},
        {"text: Joystick_X 50, Key3 Released", "Joystick_X 50\nKey3 Released\n", 63, -127, 0},
        {"text: Joystick_Y 0", "Joystick_Y 0\n", 63, 0, 0},
    };
    // The cases run in order on one state. Each text line changes only the axis or key it names,
    // so the expected values carry over from the case before. For example, X stays 127 after
    // "Joystick_Y:-100".
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(reaches([&] { controller.send(c.bytes); }, evdev, joydev, reported(c.x), reported(c.y), c.keys))
            << "evdev X " << evdev.value(EV_ABS, ABS_X) << " Y " << evdev.value(EV_ABS, ABS_Y) << "; joydev X "
            << joydev.axes[0] << " Y " << joydev.axes[1] << "\n"
            << program_->errors();
    }
}

// The UDP device inverts both axes; the serial device beside it is untouched.
TEST_F(GuestJoystick, TwoDevicesAtOnceTheSecondInverted) {
    Controller controller;
    EvdevReader serialEvdev(serial_->event), udpEvdev(udp_->event);
    JoydevReader serialJoydev(serial_->joystick), udpJoydev(udp_->joystick);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kUdpPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto sendUdp = [&](const std::string& bytes) {
        ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // With inversion, frame(127, -128) is expected to read as reported(-127) = 0 and reported(128)
    // = 32768, which are the opposite ends of both axes.
    EXPECT_TRUE(
        reaches([&] { sendUdp(frame(127, -128, 0x01)); }, udpEvdev, udpJoydev, reported(-127), reported(128), 0x01));
    EXPECT_TRUE(reaches([&] { controller.send(frame(127, -128, 0x20)); }, serialEvdev, serialJoydev, reported(127),
                        reported(-128), 0x20));
    // Each kept its own state.
    EXPECT_TRUE(
        reaches([&] { sendUdp(frame(-50, 50, 0x02)); }, udpEvdev, udpJoydev, reported(50), reported(-50), 0x02));
    // The serial device still holds what it was last sent: X at the right end and key 6 (bit 0x20,
    // BTN_PINKIE) down.
    EXPECT_EQ(serialEvdev.value(EV_ABS, ABS_X), reported(127));
    EXPECT_EQ(serialEvdev.value(EV_KEY, BTN_PINKIE), 1);
    ::close(sender);
}

TEST_F(GuestJoystick, SigtermGivesEveryJoystickBack) {
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->wait(kWaitMs), std::optional<int>(0)) << program_->errors();
    // After a clean exit, neither device is listed any more and their nodes are gone.
    EXPECT_FALSE(findInputDevice("tessaly vJoy 1"));
    EXPECT_FALSE(findInputDevice("tessaly vJoy 2"));
    EXPECT_FALSE(fs::exists(serial_->event));
    EXPECT_FALSE(fs::exists(udp_->event));
    EXPECT_FALSE(fs::exists(serial_->joystick));
}

}  // namespace
