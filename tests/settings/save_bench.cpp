// Prints how long the settings calls take on this machine for a given number
// of devices (default 16): one full save, loading every device back, and one
// window-rectangle save. Writes only below a temporary folder. Not a test: it
// asserts nothing, it reports figures.
#include "settings/settings.h"

#include "tests/settings/settings_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tessaly::settings;

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 16;
    settings_test::TempFolder folder;
    settings_test::ScopedEnvironment xdg("XDG_CONFIG_HOME", folder.path().string());

    std::vector<DeviceSettings> devices(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i].Name = L"手柄 " + std::to_wstring(i);
        devices[i].SerialPort = L"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port" + std::to_wstring(i);
        devices[i].JoystickId = static_cast<unsigned>(i % 16 + 1);
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    constexpr int kRounds = 20;

    const auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) saveSettings(devices, WindowRect{r, r, r + 480, r + 590});
    const auto t1 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        const int stored = loadDeviceCount();
        for (int i = 0; i < stored; ++i) {
            DeviceSettings settings;
            loadDeviceSettings(i, settings);
        }
    }
    const auto t2 = Clock::now();
    for (int r = 0; r < kRounds; ++r) saveWindowRect(WindowRect{r, r, r + 480, r + 590});
    const auto t3 = Clock::now();

    std::printf(
        "%d devices, mean of %d rounds: saveSettings %.2f ms, load all devices %.2f ms, saveWindowRect %.2f ms\n",
        count, kRounds, ms(t0, t1) / kRounds, ms(t1, t2) / kRounds, ms(t2, t3) / kRounds);
    return 0;
}
