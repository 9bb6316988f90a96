// The run-time binding without the library on the search path: answers of a
// missing driver, the warning and simulation mode (status 9), and the
// VJOY_SDK_DIR fall-backs (x86 first, then x64). ctest runs this without the
// fake's folder on the search path; the fake is laid out under VJOY_SDK_DIR.
#include <filesystem>
#include <fstream>

#include "device/dynlib.h"
#include "device/vjoy_search.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

// The fake library's file name, copied into the SDK folders that makeSdk builds.
const std::string libraryFile = FAKE_VJOY_FILE;

// Each test starts with VJOY_SDK_DIR unset and no library loaded, so a library left loaded by an
// earlier test cannot hide a failed search.
class DeviceBinding : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        devtest::setTestEnvironment("VJOY_SDK_DIR", nullptr);
        ASSERT_FALSE(isVJoyLibraryLoaded());
    }
    // VJOY_SDK_DIR is unset again before the base fixture tears down, so a folder set by one test
    // does not reach the next.
    void TearDown() override {
        devtest::setTestEnvironment("VJOY_SDK_DIR", nullptr);
        DeviceFixture::TearDown();
    }
    // sdk/<sub>/<library file>: a copy of the fake, or a file that is no library.
    std::filesystem::path makeSdk(bool x86Works, bool x64Works, bool x86Present = true) {
        // Lays out the SDK's x86 and x64 subfolders under the fixture's folder. A working
        // subfolder gets a real copy of the fake. A broken one gets a text file of the same name,
        // which is found but fails to load. With x86Present false the x86 folder is not made at
        // all.
        const auto sdk = folder / "sdk";
        for (const auto& [sub, works, present] :
             {std::tuple{"x86", x86Works, x86Present}, std::tuple{"x64", x64Works, true}}) {
            if (!present) continue;
            std::filesystem::create_directories(sdk / sub);
            if (works) {
                std::filesystem::copy_file(FAKE_VJOY_DIR "/" + libraryFile, sdk / sub / libraryFile);
            } else {
                std::ofstream(sdk / sub / libraryFile) << "not a library";
            }
        }
        return sdk;
    }
};

// Before any load, every binding answers as if no driver were present: zero, or a fixed status for
// GetVJDStatus. RelinquishVJD has no result and only has to return.
TEST_F(DeviceBinding, UnloadedAnswersAsMissingDriver) {
    unsigned short a = 7, b = 7;
    VJoyPositionReport report{};
    EXPECT_EQ(vjoy::vJoyEnabled(), 0);
    EXPECT_EQ(vjoy::DriverMatch(&a, &b), 0);
    EXPECT_EQ(vjoy::GetVJDStatus(1), 3);
    EXPECT_EQ(vjoy::AcquireVJD(1), 0);
    vjoy::RelinquishVJD(1);
    EXPECT_EQ(vjoy::ResetVJD(1), 0);
    EXPECT_EQ(vjoy::GetVJDAxisExist(1, VJOY_USAGE_X), 0);
    EXPECT_EQ(vjoy::GetVJDButtonNumber(1), 0);
    EXPECT_EQ(vjoy::UpdateVJD(1, &report), 0);
}

TEST_F(DeviceBinding, MissingLibraryWarnsAndFails) {
    devtest::DiagnosticRecorder recorder;
    // Only the search path is left to try, since VJOY_SDK_DIR is unset, and it does not hold the
    // fake.
    EXPECT_FALSE(loadVJoyLibrary());
    const auto console = recorder.console();
    ASSERT_EQ(console.size(), 1u);
    // rfind at position 0 tests that the line starts with the prefix.
    EXPECT_EQ(console[0].rfind(L"无法加载vJoyInterface.dll，错误代码: ", 0), 0u) << toUtf8(console[0]);
    // The error code comes from the failed load, so it must not read as zero.
    EXPECT_EQ(console[0].find(L"错误代码: 0\n"), std::wstring::npos) << toUtf8(console[0]);  // the real number
    EXPECT_EQ(console[0].back(), L'\n');
    // The user is told once, with every place tried as values, the search
    // path last (the shell words the box: tests/shell/nolib_test.cpp).
    const auto notices = ui.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, DeviceNoticeKind::VJoyLibraryMissing);
    // There is one place per load attempt, in attempt order, ending with the search path, which
    // carries no folder text.
    ASSERT_EQ(notices[0].places.size(), vjoyLoadAttempts().size());
    EXPECT_EQ(notices[0].places.back(), (VJoyLibraryPlace{VJoyPlaceKind::SearchPath, L""}));
    const std::wstring last = L"\n系统搜索路径";
    ASSERT_GE(notices[0].text.size(), last.size());
    EXPECT_EQ(notices[0].text.substr(notices[0].text.size() - last.size()), last) << toUtf8(notices[0].text);
    EXPECT_NE(console[0].find(L"\n已尝试:\n"), std::wstring::npos) << toUtf8(console[0]);
    EXPECT_NE(console[0].find(L"\n系统搜索路径\n"), std::wstring::npos) << toUtf8(console[0]);
}

// The search order as a function of the places a machine offers.
TEST(VJoyLibrarySearch, OrderFollowsThePlacesThere) {
    // A value of 260 characters reaches the length at which a value stops being used.
    const std::string file = "vJoyInterface.dll";
    const std::string tooLong(260, 'a');
    struct Case {
        const char* name;
        VJoyLibraryPlaces places;
        std::vector<std::string> paths;
    };
    // Places are given as (program folder, vJoy installer folder, SDK folder). Each of the first
    // two yields one path. The SDK folder yields its x86 then its x64 subfolder. The bare file
    // name for the search path always comes last.
    const std::vector<Case> cases{
        {"nothing but the search path", {}, {file}},
        {"every place",
         {"C:\\Tessaly", "C:\\Program Files\\vJoy\\x64", "D:\\软件\\vJoy"},
         {"C:\\Tessaly\\" + file, "C:\\Program Files\\vJoy\\x64\\" + file,
          joinLibraryPath("D:\\软件\\vJoy", "x86", file), joinLibraryPath("D:\\软件\\vJoy", "x64", file), file}},
        {"installer folder with a trailing separator",
         {std::nullopt, "C:\\Program Files\\vJoy\\x64\\", std::nullopt},
         {"C:\\Program Files\\vJoy\\x64\\" + file, file}},
        {"empty values count as absent", {"", "", ""}, {file}},
        {"overlong values are not used", {tooLong, tooLong, tooLong}, {file}},
        {"POSIX folders keep their separator",
         {"/opt/tessaly", std::nullopt, std::nullopt},
         {"/opt/tessaly/" + file, file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const VJoyLibraryCandidate& candidate : vjoyLibraryCandidates(c.places, file)) {
            paths.push_back(candidate.path);
            EXPECT_FALSE(candidate.place.empty());
        }
        EXPECT_EQ(paths, c.paths);
    }
    // Each candidate is labelled with its kind of place followed by the folder. The search-path
    // candidate has only its label.
    const auto named = vjoyLibraryCandidates({"C:\\T", "C:\\V", std::nullopt}, file);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].place, L"程序目录 C:\\T");
    EXPECT_EQ(named[1].place, L"vJoy安装目录 C:\\V");
    EXPECT_EQ(named[2].place, L"系统搜索路径");
}

// Without the library a device still runs, decoding in simulation mode.
TEST_F(DeviceBinding, MissingLibraryMeansSimulationMode) {
    std::wstring reason = L"untouched";
    // Creation succeeds without the library and leaves the reason string unwritten.
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 4), &reason));
    EXPECT_EQ(reason, L"untouched");
    auto device = runtimeList().back();
    EXPECT_EQ(device->status(), DeviceStatus::Simulation);
    EXPECT_EQ(device->statusText(), L"使用模拟模式");
    EXPECT_TRUE(device->isInitialised());
    EXPECT_FALSE(device->isVJoyReady());
    // Creation tries, then initialize tries again: the warning is shown once.
    EXPECT_EQ(ui.notices().size(), 1u);
    // A second device does not warn again, so the notice count stays at one.
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 5)));
    EXPECT_EQ(ui.notices().size(), 1u);
    const std::string line = "Key1 Pressed\n";
    EXPECT_TRUE(device->decodeBuffer(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    device->sendReport();  // nothing to call, nothing to crash
}

TEST_F(DeviceBinding, SdkFolderX86First) {
    // Only x86 holds a working copy. A single success line on the console and no notice show that
    // x86 was tried and loaded.
    devtest::setTestEnvironment("VJOY_SDK_DIR", makeSdk(true, false).string().c_str());
    devtest::DiagnosticRecorder recorder;
    EXPECT_TRUE(loadVJoyLibrary());
    EXPECT_EQ(recorder.console(), (std::vector<std::wstring>{L"成功加载vJoyInterface.dll\n"}));
    EXPECT_TRUE(ui.notices().empty());
    EXPECT_EQ(vjoy::vJoyEnabled(), 1);
    EXPECT_EQ(countLog("vJoyEnabled -> 1"), 1u);
}

TEST_F(DeviceBinding, SdkFolderFallsBackToX64) {
    // The x86 file is not a library, so loading falls through to x64, and calls then reach the
    // fake.
    devtest::setTestEnvironment("VJOY_SDK_DIR", makeSdk(false, true).string().c_str());
    EXPECT_TRUE(loadVJoyLibrary());
    EXPECT_EQ(vjoy::GetVJDStatus(2), 1);
}

TEST_F(DeviceBinding, SdkFolderWithoutX86) {
    devtest::setTestEnvironment("VJOY_SDK_DIR", makeSdk(false, true, false).string().c_str());
    EXPECT_TRUE(loadVJoyLibrary());
}

// Both SDK files fail to load, so the whole search fails and the user gets one notice.
TEST_F(DeviceBinding, SdkFolderOfNoUse) {
    devtest::setTestEnvironment("VJOY_SDK_DIR", makeSdk(false, false).string().c_str());
    EXPECT_FALSE(loadVJoyLibrary());
    EXPECT_EQ(ui.notices().size(), 1u);
}

// A value of 260 characters or more is not used at all.
TEST_F(DeviceBinding, OverlongSdkFolderIgnored) {
    // Appending "/." keeps the same folder but lengthens the text until it reaches 260. The assert
    // proves that the library is really there, so the failed load comes only from the value being
    // ignored.
    std::filesystem::path sdk = makeSdk(true, true);
    std::string longPath = sdk.string();
    while (longPath.size() < 260) longPath += "/.";
    ASSERT_TRUE(std::filesystem::exists(longPath + "/x86/" + libraryFile));
    devtest::setTestEnvironment("VJOY_SDK_DIR", longPath.c_str());
    EXPECT_FALSE(loadVJoyLibrary());
}

// The second load finds the library already bound and adds no console line. Releasing brings back
// the missing-driver answers, and a later load binds again.
TEST_F(DeviceBinding, LoadedOnceThenReleased) {
    devtest::setTestEnvironment("VJOY_SDK_DIR", makeSdk(true, true).string().c_str());
    devtest::DiagnosticRecorder recorder;
    ASSERT_TRUE(loadVJoyLibrary());
    ASSERT_TRUE(loadVJoyLibrary());  // already loaded: no second attempt
    EXPECT_EQ(recorder.console().size(), 1u);
    releaseVJoyLibrary();
    EXPECT_FALSE(isVJoyLibraryLoaded());
    EXPECT_EQ(vjoy::vJoyEnabled(), 0);
    EXPECT_TRUE(loadVJoyLibrary());
    EXPECT_EQ(vjoy::vJoyEnabled(), 1);
}

}  // namespace
