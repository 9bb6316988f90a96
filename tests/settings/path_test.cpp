// Where the settings file lives on Linux: the XDG configuration folder, the
// home folder's .config, and the config.ini beside the program.
#include "settings/settings.h"
#include "text/wide_text.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

using namespace tessaly::settings;

namespace {

using namespace settings_test;

// The base folder does not exist yet, so the later is_directory check shows that asking for the
// path also creates the missing Tessaly folder and its parents.
TEST(SettingsPath, FollowsXdgConfigHomeAndCreatesTheFolder) {
    TempFolder folder;
    const fs::path base = folder.path() / "not yet there";
    ScopedEnvironment xdg("XDG_CONFIG_HOME", base.string());
    EXPECT_EQ(settingsPath(), fromUtf8((base / "Tessaly" / "config.ini").string()));
    EXPECT_TRUE(fs::is_directory(base / "Tessaly"));
}

TEST(SettingsPath, TrailingSlashesInXdgConfigHomeDoNotDouble) {
    TempFolder folder;
    // Two slashes are appended, but the expected path is built from the bare folder, so any
    // doubled separator in the result would fail the string comparison.
    ScopedEnvironment xdg("XDG_CONFIG_HOME", folder.path().string() + "//");
    EXPECT_EQ(settingsPath(), fromUtf8((folder.path() / "Tessaly" / "config.ini").string()));
}

TEST(SettingsPath, WithoutXdgConfigHomeUsesDotConfigInHome) {
    TempFolder folder;
    // XDG_CONFIG_HOME is unset here, not set to empty, so this is the plain HOME fallback; the
    // empty value is covered in the next test.
    ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment home("HOME", folder.path().string());
    EXPECT_EQ(settingsPath(), fromUtf8((folder.path() / ".config" / "Tessaly" / "config.ini").string()));
    EXPECT_TRUE(fs::is_directory(folder.path() / ".config" / "Tessaly"));
}

TEST(SettingsPath, RelativeOrEmptyXdgConfigHomeIsIgnored) {
    TempFolder folder;
    ScopedEnvironment home("HOME", folder.path().string());
    // Both the relative and the empty value give the HOME/.config path, so only an absolute,
    // non-empty XDG_CONFIG_HOME is followed.
    for (const char* value : {"relative/config", ""}) {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", std::string(value));
        EXPECT_EQ(settingsPath(), fromUtf8((folder.path() / ".config" / "Tessaly" / "config.ini").string())) << value;
    }
}

TEST(SettingsPath, FolderThatCannotBeMadeLeavesSettingsUnsavedWithoutHarm) {
    TempFolder folder;
    // A plain file takes the name where the configuration folder would go, so creating
    // blocker/Tessaly has to fail.
    writeBytes(folder.path() / "blocker", "a file, not a folder");
    ScopedEnvironment xdg("XDG_CONFIG_HOME", (folder.path() / "blocker").string());
    EXPECT_EQ(settingsPath(), fromUtf8((folder.path() / "blocker" / "Tessaly" / "config.ini").string()));
    // Saving two devices into a folder that cannot exist must not throw; nothing is kept, so
    // loadDeviceCount reads 0, and the blocker file keeps its bytes.
    saveSettings(std::vector<DeviceSettings>(2), WindowRect{0, 0, 480, 590});
    EXPECT_EQ(loadDeviceCount(), 0);
    EXPECT_EQ(readBytes(folder.path() / "blocker"), "a file, not a folder");
}

TEST(ProgramConfigPath, IsBesideTheProgram) {
    // /proc/self/exe links to the running test binary, so the expected path is config.ini in that
    // binary's folder.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(programConfigPath(), fromUtf8((program.parent_path() / "config.ini").string()));
}

}  // namespace
