// For the settings soak (scripts/soak/settings_kill.py), not a test: saves the
// settings of 16 devices in $XDG_CONFIG_HOME again and again, alternating
// between two versions that differ in every device, until it is killed.
// "--once N" saves version N (0 or 1) a single time and exits, which gives
// the soak the two whole files to compare against. Prints "saving" to
// standard output once the first save is under way. Each run starts as
// tessaly does, with prepareSettingsFile (which removes killed saves' leftovers).
#include "settings/settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tessaly::settings;

namespace {

std::vector<DeviceSettings> version(int which) {
    std::vector<DeviceSettings> devices(16);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i].Name = (which == 0 ? L"手柄 " : L"控制器 ") + std::to_wstring(i);
        devices[i].SerialPort = L"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port" + std::to_wstring(i);
        devices[i].BaudRate = which == 0 ? 9600 : 115200;
        devices[i].JoystickId = static_cast<unsigned>(i % 16 + 1);
        devices[i].InvertXAxis = which == 1;
    }
    return devices;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<DeviceSettings> versions[2] = {version(0), version(1)};
    const WindowRect rect{10, 20, 490, 610};
    prepareSettingsFile();
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        saveSettings(versions[argv[2][0] == '1' ? 1 : 0], rect);
        return 0;
    }
    std::puts("saving");
    std::fflush(stdout);
    for (unsigned round = 0;; ++round) saveSettings(versions[round % 2], rect);
}
