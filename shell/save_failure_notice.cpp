// The notice of settings that could not be saved: see save_failure_notice.h.
#include "shell/save_failure_notice.h"

#include "settings/settings.h"

const std::wstring kSaveFailedCaption = L"设置保存失败";

std::wstring saveFailedText(const std::wstring& settingsFile) {
    return L"无法保存设置到 " + settingsFile +
           L"\n\n请检查磁盘空间和文件夹的写入权限。在保存成功之前，修改不会被保留。";
}

bool SaveFailureStreak::startsStreak(bool saved) {
    const bool starts = !saved && !failing_;
    failing_ = !saved;
    return starts;
}

namespace {

WindowView* watchedView = nullptr;
SaveFailureStreak streak;

}  // namespace

void switchSettingsSaveWatch(WindowView* from, WindowView* to) {
    if (watchedView != nullptr && watchedView != from) return;
    if (to != watchedView) streak = SaveFailureStreak{};  // a new window has told the user nothing yet
    watchedView = to;
    if (to == nullptr) {
        setSettingsSaveListener(nullptr);
        return;
    }
    setSettingsSaveListener([](bool saved) {
        if (streak.startsStreak(saved) && watchedView != nullptr) watchedView->postMessage(WM_SETTINGS_SAVE_FAILED, 0);
    });
}

void showSettingsSaveNotice(WindowView& view) {
    const std::wstring text = saveFailedText(settingsPath());
    if (view.isWindowVisible())
        view.messageBox(text, kSaveFailedCaption, BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None);
    else
        view.showTrayNotification(kSaveFailedCaption, text);
}
