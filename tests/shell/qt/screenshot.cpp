// Draws the configuration window as a user sees it after start-up, with three
// devices from a settings file (a serial device on a pseudo-terminal and a
// UDP device running, a serial device whose adapter is absent), and saves it
// as a PNG: the picture in docs/. Not a test; run through the build target
// shellqt_screenshot_png, which supplies the fake vJoy library and the
// offscreen platform.
#include <QApplication>
#include <QPixmap>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "shell/config_window.h"
#include "shell/device_ui_link.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/qt_window_view.h"
#include "tests/shell/qt/qt_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

namespace {

// 5000, the form's default, when it is free; otherwise any free port.
int freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5000);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        addr.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s output.png [monitor.png]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    qttest::TempDir dir;
    qttest::Pty pty;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    qttest::writeFile(dir / "config" / "Tessaly" / "config.ini",
                      "[General]\nVersion=1.0\nDeviceCount=3\n"
                      "[Device0]\nName=Corvel\nConnectionType=0\nSerialPort=" +
                          pty.path() +
                          "\nBaudRate=115200\nJoystickId=1\n"
                          "[Device1]\nName=Corvel UDP\nConnectionType=1\nUdpPort=" +
                          std::to_string(freeUdpPort()) +
                          "\nJoystickId=2\n"
                          "[Device2]\nName=Corvel 2\nConnectionType=0\nSerialPort=/dev/ttyUSB1\n"
                          "BaudRate=9600\nJoystickId=3\n");

    qttest::ListedPorts ports;
    ports.ports = {QString::fromStdString(pty.path()).toStdWString(), L"/dev/ttyS0"};
    ConfigWindow logic(ports);
    tessaly::shell::qt::QtWindowView view(logic);
    DeviceUiLink link;
    link.attach(&view);
    setDeviceUi(&link);
    view.create(tessaly::shell::qt::appIcon());
    logic.showAndRaise();
    qttest::waitUntil([&] { return view.widget()->isVisible(); });
    QCoreApplication::processEvents();

    bool saved = view.widget()->grab().save(QString::fromLocal8Bit(argv[1]));
    if (argc == 3) {
        // The live monitor of the first device while its controller sends.
        view.selectDeviceRow(0);
        logic.onListSelectionChanged(0, true, false);
        logic.onCommand(IDC_OPEN_MONITOR, CMD_CLICKED);
        qttest::waitUntil([&] {
            pty.write("Key1 Pressed\nKey4 Pressed\nJoystick_X:40\nJoystick_Y:-65\n");
            return qttest::waitUntil([&] { return view.monitor() != nullptr && view.monitor()->frame().keys[3]; }, 500);
        });
        // A second of reports, so the rate is a real figure.
        for (int i = 0; i < 12; ++i) {
            pty.write("Joystick_X:40\n");
            qttest::waitUntil([] { return false; }, 100);
        }
        saved = saved && view.monitor() != nullptr && view.monitor()->grab().save(QString::fromLocal8Bit(argv[2]));
    }
    clearRuntimeList();
    setDeviceUi(nullptr);
    link.attach(nullptr);
    releaseVJoyLibrary();
    return saved ? 0 : 1;
}
