// The notice of settings that could not be saved: see save_failure_notice.h.
#include "shell/save_failure_notice.h"

#include "settings/settings.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

// failing_ remembers whether the last save failed. Saves of fail, fail, ok, fail give true, false,
// false, true.
bool SaveFailureStreak::startsStreak(bool saved) {
    const bool starts = !saved && !failing_;
    failing_ = !saved;
    return starts;
}

namespace {

// File-wide state shared by switchSettingsSaveWatch and the listener it installs: the one view
// being told and its streak.
WindowView* watchedView = nullptr;
SaveFailureStreak streak;

}  // namespace

void switchSettingsSaveWatch(WindowView* from, WindowView* to) {
    // A switch that does not come from the watched view is ignored, so an old window cannot unhook
    // the current one's watch.
    if (watchedView != nullptr && watchedView != from) return;
    if (to != watchedView) streak = SaveFailureStreak{};  // a new window has told the user nothing yet
    watchedView = to;
    if (to == nullptr) {
        settings::setSettingsSaveListener(nullptr);
        return;
    }
    // The lambda captures nothing and reads watchedView and streak each time it runs.
    settings::setSettingsSaveListener([](bool saved) {
        if (streak.startsStreak(saved) && watchedView != nullptr) watchedView->postMessage(WM_SETTINGS_SAVE_FAILED, 0);
    });
}

void showSettingsSaveNotice(WindowView& view) {
    const std::wstring text = uiFormat(Text::BoxSaveFailed, {settings::settingsPath()});
    // A box while the window is visible, otherwise a tray balloon with the same caption and text.
    if (view.isWindowVisible())
        view.messageBox(text, uiText(Text::CaptionSaveFailed), BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None);
    else
        view.showTrayNotification(uiText(Text::CaptionSaveFailed), text);
}

}  // namespace tessaly::shell
