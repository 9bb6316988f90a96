// The live monitor window's drawing grid, in 96-DPI units, shared by the Qt
// and the Win32 monitor so that both show the same picture. Toolkit-free.
#pragma once

namespace monitor_layout {

inline constexpr int kMargin = 16;
inline constexpr int kLamp = 22;  // one key's lamp, square
inline constexpr int kLampGap = 14;
inline constexpr int kLampTop = 36;
inline constexpr int kCrossTop = 104;
inline constexpr int kCross = 150;      // the X/Y cross, square
inline constexpr int kAxisLimit = 128;  // the axis value at the cross's edge

}  // namespace monitor_layout
