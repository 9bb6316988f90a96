// What the live monitor window shows at one moment, ready to draw: the texts
// are in the current language, the values already shaped (trim, dead zone,
// inversion). Made by LiveMonitor, drawn by each toolkit's monitor window.
// Plain data; must never depend on a toolkit or the device runtime.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tessaly::shell {

struct MonitorFrame {
    std::wstring title;
    bool running = false;        // a runtime object exists for the device
    std::array<bool, 6> keys{};  // lamps, key 1 first
    int x = 0;                   // -128..128 as the joystick gets it
    int y = 0;
    std::wstring keysCaption;
    std::wstring axesCaption;
    std::wstring axesText;            // the values in words
    std::vector<std::wstring> lines;  // rate, time since input, counts, state
    std::wstring recentCaption;
    std::wstring recentHex;  // 16 bytes a line, oldest first
    friend bool operator==(const MonitorFrame&, const MonitorFrame&) = default;
};

}  // namespace tessaly::shell
