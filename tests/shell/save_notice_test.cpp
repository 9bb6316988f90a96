// The notice of settings that could not be saved: every failing save says so
// on standard error, the window shows one notice per streak of failures, and
// a save that works ends the streak. The settings file is made a folder,
// which no save can replace (also for root, who may write anywhere else).
#include "tests/shell/shell_test_support.h"

#include "shell/save_failure_notice.h"
#include "shell/ui_text.h"

#include <algorithm>

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

TEST(SaveFailureStreak, StartsAtTheFirstFailureAfterASuccess) {
    const struct {
        std::vector<bool> saved;
        std::vector<bool> starts;
    } cases[] = {
        {{true, true}, {false, false}},
        {{false, false, false}, {true, false, false}},
        {{false, true, false}, {true, false, true}},
        {{true, false, false, true, true, false}, {false, true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SaveFailureStreak streak;
        std::vector<bool> starts;
        for (const bool saved : c.saved) starts.push_back(streak.startsStreak(saved));
        EXPECT_EQ(starts, c.starts);
    }
}

class SaveNotice : public ShellTest {
protected:
    void breakSaves() {
        std::filesystem::remove(settingsFile());
        std::filesystem::create_directories(settingsFile());
    }
    void mendSaves() { std::filesystem::remove(settingsFile()); }
    std::size_t noticeCount() const {
        return static_cast<std::size_t>(std::count_if(view.boxes.begin(), view.boxes.end(), [](const BoxRecord& b) {
            return isUiText(b.caption, Text::CaptionSaveFailed);
        }));
    }
};

TEST_F(SaveNotice, OneNoticePerStreakOfFailingSaves) {
    create();
    view.visible = true;
    breakSaves();
    testing::internal::CaptureStderr();
    window.saveSettings();
    window.saveSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("tessaly: 设置未能保存到 "), std::string::npos) << said;
    EXPECT_EQ(view.deliverPosts(), 1u);
    ASSERT_EQ(noticeCount(), 1u);
    const BoxRecord& notice = view.boxes.back();
    EXPECT_EQ(notice.icon, BoxIcon::Warning);
    EXPECT_EQ(notice.caption, L"设置保存失败");
    EXPECT_EQ(notice.text, L"无法保存设置到 " + settingsPath() +
                               L"\n\n请检查磁盘空间和文件夹的写入权限。在保存成功之前，修改不会被保留。");

    mendSaves();
    window.saveSettings();
    EXPECT_EQ(view.deliverPosts(), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(settingsFile()));

    breakSaves();
    testing::internal::CaptureStderr();
    window.saveSettings();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(view.deliverPosts(), 1u);
    EXPECT_EQ(noticeCount(), 2u);
    mendSaves();
}

// In English the notice is in English, with the same file named.
TEST_F(SaveNotice, NoticeFollowsTheLanguage) {
    create();
    view.visible = true;
    setUiLanguage(UiLanguage::English);
    breakSaves();
    testing::internal::CaptureStderr();
    window.saveSettings();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(view.deliverPosts(), 1u);
    setUiLanguage(UiLanguage::Chinese);
    mendSaves();
    ASSERT_EQ(noticeCount(), 1u);
    EXPECT_EQ(view.boxes.back().caption, L"Settings not saved");
    EXPECT_EQ(view.boxes.back().text.rfind(L"The settings could not be saved to " + settingsPath() + L"\n\n", 0), 0u);
}

// Once the window object lets go of its view (the program's shutdown), a
// failing save still says so on standard error but posts nothing.
TEST_F(SaveNotice, NothingIsPostedAfterTheViewIsDetached) {
    create();
    window.attachView(nullptr);
    breakSaves();
    testing::internal::CaptureStderr();
    window.saveSettings();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(view.pendingPosts(), 0u);
    mendSaves();
    window.attachView(&view);
}

}  // namespace
}  // namespace shelltest
