// Where Windows finds the vJoy interface library, under Wine: the folder
// vJoy's installer records in its uninstall key (written into the test
// prefix's registry for the test, removed afterwards) and a VJOY_SDK_DIR
// with Chinese characters, read through the wide API. The fake lies in a
// folder of its own: nothing beside the program, nothing on the search path.
// ctest runs this test alone (RUN_SERIAL): while the key exists every
// program in the prefix would find the library through it.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "device/vjoy_search.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

constexpr wchar_t kInstallerKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1";

class VJoyPlaces : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        removeInstallerKey();
        ::SetEnvironmentVariableW(L"VJOY_SDK_DIR", nullptr);
        ASSERT_FALSE(isVJoyLibraryLoaded());
    }
    void TearDown() override {
        removeInstallerKey();
        ::SetEnvironmentVariableW(L"VJOY_SDK_DIR", nullptr);
        DeviceFixture::TearDown();
    }
    static void removeInstallerKey() {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, view, 0);
    }
    static bool writeInstallerValue(const std::wstring& folder, REGSAM view) {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return false;
        const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
        const bool ok = ::RegSetValueExW(key, L"DllX64Location", 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(folder.c_str()), bytes) == ERROR_SUCCESS;
        ::RegCloseKey(key);
        return ok;
    }
    // folder/软件/vJoy/<sub>/vJoyInterface.dll, a copy of the fake.
    std::filesystem::path placeFake(const std::wstring& sub) {
        const auto target = folder / L"软件" / L"vJoy" / sub;
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(FAKE_VJOY_DIR "/" FAKE_VJOY_FILE, target / FAKE_VJOY_FILE);
        return target;
    }
};

TEST_F(VJoyPlaces, InstallerRecordLeadsToTheLibrary) {
    const auto x64 = placeFake(L"x64");
    ASSERT_TRUE(writeInstallerValue(x64.wstring(), KEY_WOW64_64KEY));
    EXPECT_EQ(systemVJoyLibraryPlaces().installerFolder, toUtf8(x64.wstring()));
    devtest::DiagnosticRecorder recorder;
    ASSERT_TRUE(loadVJoyLibrary());
    EXPECT_EQ(recorder.console(), (std::vector<std::wstring>{L"成功加载vJoyInterface.dll\n"}));
    const auto debug = recorder.debug();
    EXPECT_NE(std::find(debug.begin(), debug.end(), L"vJoyInterface.dll: vJoy安装目录 " + x64.wstring()), debug.end());
    EXPECT_EQ(vjoy::vJoyEnabled(), 1);
    EXPECT_TRUE(ui.notices().empty());
}

// An installer of 32-bit mode records in the 32-bit view of the registry.
TEST_F(VJoyPlaces, InstallerRecordInThe32BitView) {
    const auto x64 = placeFake(L"x64");
    ASSERT_TRUE(writeInstallerValue(x64.wstring(), KEY_WOW64_32KEY));
    EXPECT_EQ(systemVJoyLibraryPlaces().installerFolder, toUtf8(x64.wstring()));
    EXPECT_TRUE(loadVJoyLibrary());
}

TEST_F(VJoyPlaces, InstallerRecordOfAnEmptyFolderFallsThrough) {
    const auto empty = folder / L"空";
    std::filesystem::create_directories(empty);
    ASSERT_TRUE(writeInstallerValue(empty.wstring(), KEY_WOW64_64KEY));
    devtest::DiagnosticRecorder recorder;
    EXPECT_FALSE(loadVJoyLibrary());
    ASSERT_EQ(ui.notices().size(), 1u);
    EXPECT_NE(ui.notices()[0].text.find(L"\nvJoy安装目录 " + empty.wstring() + L"\n"), std::wstring::npos)
        << toUtf8(ui.notices()[0].text);
    EXPECT_NE(ui.notices()[0].text.find(L"\n程序目录 "), std::wstring::npos);
}

TEST_F(VJoyPlaces, SdkFolderWithChineseCharacters) {
    placeFake(L"x64");
    const auto sdk = folder / L"软件" / L"vJoy";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VJOY_SDK_DIR", sdk.wstring().c_str()));
    EXPECT_EQ(systemVJoyLibraryPlaces().sdkFolder, toUtf8(sdk.wstring()));
    EXPECT_TRUE(loadVJoyLibrary());
    EXPECT_EQ(vjoy::GetVJDStatus(2), 1);
}

TEST_F(VJoyPlaces, ProgramFolderIsThisTestsFolder) {
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(systemVJoyLibraryPlaces().programFolder, toUtf8(std::filesystem::path(path).parent_path().wstring()));
}

}  // namespace
