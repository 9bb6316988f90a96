// Where the configuration window's controls go for the words of the current
// language: the label column widens to the longest label, the fields to its
// right start after it, buttons widen to their captions. With the Chinese
// texts this is the fixed layout of the window (the narrow words fit the
// minimum sizes). Toolkit-free: the view measures, this decides.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessaly::shell {

struct ControlPlace {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ControlPlace&, const ControlPlace&) = default;
};

// Outer size of the configuration window in 96-DPI units (frame included,
// as a Win32 window draws it at 96 DPI): the default and the minimum. A
// smaller size read from the settings file is raised to it; a larger one is
// the user's and kept.
inline constexpr int kWindowWidth = 480;
inline constexpr int kWindowHeight = 590;

// Text width in pixels in the window's font.
using TextMeasure = std::function<int(const std::wstring&)>;

// Places of every control of the window, by id, for the current language.
// Combo boxes get the height of their closed part (24).
std::vector<ControlPlace> formLayout(const TextMeasure& measure);

// Widths of the device list's five columns for these titles.
std::vector<int> listColumnWidths(const TextMeasure& measure, const std::vector<std::wstring>& titles);

}  // namespace tessaly::shell
