// The live monitor window's drawing grid, in 96-DPI units, shared by the Qt
// and the Win32 monitor so that both show the same picture, and the places
// of its shaping controls. Toolkit-free.
#pragma once

#include "shell/form_layout.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace monitor_layout {

inline constexpr int kMargin = 16;
inline constexpr int kLamp = 22;  // one key's lamp, square
inline constexpr int kLampGap = 14;
inline constexpr int kLampTop = 36;
inline constexpr int kCrossTop = 104;
inline constexpr int kCross = 150;                        // the X/Y cross, square
inline constexpr int kAxisLimit = 128;                    // the axis value at the cross's edge
inline constexpr int kLinesLeft = kMargin + kCross + 20;  // the figures, right of the cross

// The shaping panel right of the figures, level with the cross whose dot
// shows what the values do: a label and a field a row, then the buttons.
inline constexpr int kShapingLeft = 424;
inline constexpr int kShapingLabel = 150;  // room for "Input timeout (ms):"
inline constexpr int kShapingGap = 6;
inline constexpr int kShapingField = 64;  // room for 3600000
inline constexpr int kShapingRow = 28;
inline constexpr int kShapingButton = 94;
inline constexpr int kLinesWidth = kShapingLeft - 10 - kLinesLeft;

// Client size of the window.
inline constexpr int kClientWidth = kShapingLeft + kShapingLabel + kShapingGap + kShapingField + kMargin;
inline constexpr int kClientHeight = 380;

namespace detail {
inline constexpr int kFieldX = kShapingLeft + kShapingLabel + kShapingGap;
inline constexpr int rowY(int row) { return kCrossTop + row * kShapingRow; }
inline constexpr int kButtonY = rowY(5) + 4;
inline constexpr int kCancelX = kClientWidth - kMargin - kShapingButton;
}  // namespace detail

// Labels are placed 3 lower than their fields, so that their text stands
// level with the text inside the box.
inline constexpr ControlPlace kShapingPlaces[] = {
    {IDC_DEAD_ZONE_X_LABEL, kShapingLeft, detail::rowY(0) + 3, kShapingLabel, 22},
    {IDC_DEAD_ZONE_X, detail::kFieldX, detail::rowY(0), kShapingField, 24},
    {IDC_DEAD_ZONE_Y_LABEL, kShapingLeft, detail::rowY(1) + 3, kShapingLabel, 22},
    {IDC_DEAD_ZONE_Y, detail::kFieldX, detail::rowY(1), kShapingField, 24},
    {IDC_CENTER_X_LABEL, kShapingLeft, detail::rowY(2) + 3, kShapingLabel, 22},
    {IDC_CENTER_X, detail::kFieldX, detail::rowY(2), kShapingField, 24},
    {IDC_CENTER_Y_LABEL, kShapingLeft, detail::rowY(3) + 3, kShapingLabel, 22},
    {IDC_CENTER_Y, detail::kFieldX, detail::rowY(3), kShapingField, 24},
    {IDC_INPUT_TIMEOUT_LABEL, kShapingLeft, detail::rowY(4) + 3, kShapingLabel, 22},
    {IDC_INPUT_TIMEOUT, detail::kFieldX, detail::rowY(4), kShapingField, 24},
    {IDC_MONITOR_APPLY, detail::kCancelX - 8 - kShapingButton, detail::kButtonY, kShapingButton, 26},
    {IDC_MONITOR_CANCEL, detail::kCancelX, detail::kButtonY, kShapingButton, 26},
};

}  // namespace monitor_layout

}  // namespace tessaly::shell
