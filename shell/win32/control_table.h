// The child controls of the configuration window as data: class, caption,
// styles, id and client rectangle of each, in creation order, and the device
// list's five columns. Creating them is Win32WindowView's job; this file only
// says what they are. Must never depend on the shell logic (the text table
// is plain data).
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "shell/ui_text.h"

namespace tessaly::shell {

struct ControlDescription {
    const wchar_t* className;
    const wchar_t* text;  // captions are set from the text table afterwards
    DWORD extraStyle;     // on top of WS_CHILD | WS_VISIBLE
    int id;
    int x;
    int y;
    int width;
    int height;  // combo boxes: the drop-down part included
};

struct ColumnDescription {
    Text title;
    int width;
};

std::span<const ControlDescription> configWindowControls();
std::span<const ColumnDescription> deviceListColumns();
// The edits that take digits and a leading minus sign (the monitor window
// filters the typed characters; ES_NUMBER would refuse the sign).
std::span<const int> signedNumberFields();
// The live monitor window's shaping fields, their labels and its Apply and
// Cancel buttons, in creation (and Tab) order, in 96-DPI units.
std::vector<ControlDescription> monitorControls();

// Extended list-view styles of the device list.
DWORD deviceListExtendedStyle();

// The table is in units of a 96-DPI screen; a monitor of dpi dots per inch
// gets every length multiplied by dpi / 96 (rounded to the nearest pixel).
inline constexpr int kBaseDpi = 96;
int scaleForDpi(int value, unsigned dpi);
// A control's client rectangle on a monitor of dpi dots per inch.
RECT scaledControlRect(const ControlDescription& control, unsigned dpi);

}  // namespace tessaly::shell
