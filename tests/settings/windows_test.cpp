// What only Windows does: the settings file in the user's roaming
// application-data folder, config.ini beside the program, and profile files
// that the system writes in UTF-16LE so Chinese names survive.
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/wide_text.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaly::settings;

namespace {

using namespace settings_test;

// settingsPath must end in \Tessaly\config.ini, and its folder must be the same folder as
// APPDATA\Tessaly. fs::equivalent compares the folders on disk, not the spelling of the paths.
TEST(WindowsSettingsPath, IsInTheRoamingApplicationDataFolder) {
    // The system also names that folder in the APPDATA variable.
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    const fs::path expected = fs::path(fromUtf8(appData)) / L"Tessaly" / L"config.ini";
    const std::wstring path = settingsPath();
    EXPECT_TRUE(path.ends_with(L"\\Tessaly\\config.ini")) << toUtf8(path);
    EXPECT_TRUE(fs::equivalent(fs::path(path).parent_path(), expected.parent_path())) << toUtf8(path);
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));  // made by the call
}

TEST(WindowsSettingsPath, ProgramConfigIsBesideTheProgram) {
    const fs::path path(programConfigPath());
    EXPECT_EQ(path.filename(), fs::path(L"config.ini"));
    // The folder is compared with the one the test build names in SETTINGS_TEST_PROGRAM_DIR.
    EXPECT_TRUE(fs::equivalent(path.parent_path(), fs::path(SETTINGS_TEST_PROGRAM_DIR))) << toUtf8(path.wstring());
}

// A new file starts with the FF FE byte-order mark. The rest is UTF-16LE, decoded here to UTF-8 to
// find the Chinese name. The lookup uses "device0" and "NAME" and still finds the value, so
// section and key lookups ignore case.
TEST(WindowsProfile, ANewFileIsUtf16AndKeepsChineseNames) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = file.wstring();
    ASSERT_TRUE(writePrivateProfileString(L"Device0", L"Name", L"左手手柄", path));
    ASSERT_TRUE(writePrivateProfileString(L"Device0", L"SerialPort", L"COM3", path));

    const std::string bytes = readBytes(file);
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    const std::string text = utf16leToUtf8(std::string_view(bytes).substr(2));
    EXPECT_NE(text.find("Name=左手手柄"), std::string::npos) << text;
    EXPECT_EQ(getPrivateProfileString(L"device0", L"NAME", L"", 256, path), L"左手手柄");
}

// A null key removes the whole section, and a null value removes the key. On a missing file both
// report success and leave no file behind.
TEST(WindowsProfile, DeletingFromAMissingFileCreatesNoFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    EXPECT_TRUE(writePrivateProfileString(L"Device0", nullptr, nullptr, file.wstring()));
    EXPECT_TRUE(writePrivateProfileString(L"Device0", L"Name", nullptr, file.wstring()));
    EXPECT_FALSE(fs::exists(file));
}

// A file written without a byte-order mark must stay without one after a key is added, and the new
// key must be readable there as plain bytes.
TEST(WindowsProfile, AnExistingFileKeepsItsEncoding) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, "[General]\r\nVersion=1.0\r\n");
    ASSERT_TRUE(writePrivateProfileString(L"General", L"DeviceCount", L"2", file.wstring()));
    const std::string bytes = readBytes(file);
    EXPECT_FALSE(bytes.starts_with("\xFF\xFE"));
    EXPECT_NE(bytes.find("DeviceCount=2"), std::string::npos) << bytes;
}

}  // namespace
