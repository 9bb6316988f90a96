// The notice that the settings could not be saved: one per streak of failing
// saves (the first failure after a save that worked, or after the start).
// The settings layer prints every failure on standard error; this adds the
// window's notice. It is posted to the window rather than shown at once, so
// a save during shutdown, when the event loop has ended, never waits on a box.
// Toolkit-free: the window is reached only through WindowView.
#pragma once

#include "shell/window_view.h"

#include <string>

namespace tessaly::shell {

// Posted to the window when a streak of failing saves begins (WM_APP + 103,
// after the device messages).
inline constexpr unsigned WM_SETTINGS_SAVE_FAILED = 32871;

// Whether a save's outcome starts a streak of failures: true for a failure
// after a success (or the first save), false otherwise.
class SaveFailureStreak {
public:
    bool startsStreak(bool saved);

private:
    bool failing_ = false;
};

// Makes the settings' save listener post WM_SETTINGS_SAVE_FAILED to `to`
// instead of `from` (either may be null). Nothing changes when another
// window's view is being watched.
void switchSettingsSaveWatch(WindowView* from, WindowView* to);

// For WM_SETTINGS_SAVE_FAILED: a warning box while the window is shown, a
// tray balloon while it is hidden.
void showSettingsSaveNotice(WindowView& view);

}  // namespace tessaly::shell
