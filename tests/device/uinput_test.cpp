// Our uinput vJoy library: the report-to-events mapping, the cross-process
// ownership of ids, and the library's answers on a machine without a
// writable /dev/uinput.
#include <algorithm>
#include <fstream>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include "device/controller_decoder.h"
#include "device/hid_simulator.h"
#include "device/vjoy_abi.h"
#include "device/vjoy_uinput/id_ownership.h"
#include "device/vjoy_uinput/joystick_description.h"
#include "device/vjoy_uinput/report_events.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

struct EventCase {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t buttons;
    int expectX;
    int expectY;
    std::array<int, 6> keys;
};

TEST(DeviceUinputEvents, Table) {
    const std::array<EventCase, 6> cases{{
        {"centre, nothing pressed", 16384, 16384, 0, 16384, 16384, {0, 0, 0, 0, 0, 0}},
        {"corners", 0, 32768, 0x3F, 0, 32768, {1, 1, 1, 1, 1, 1}},
        {"key1 and key3", 100, 200, 0b000101, 100, 200, {1, 0, 1, 0, 0, 0}},
        {"key6 only", 1, 2, 0b100000, 1, 2, {0, 0, 0, 0, 0, 1}},
        {"higher bits ignored", 5, 6, 0xFFC0, 5, 6, {0, 0, 0, 0, 0, 0}},
        {"out of range clamped", -5, 40000, 0, 0, 32768, {0, 0, 0, 0, 0, 0}},
    }};
    const std::array<unsigned, 6> codes{BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE};
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        VJoyPositionReport report{};
        report.deviceId = 1;
        report.axisX = c.x;
        report.axisY = c.y;
        report.buttons = c.buttons;
        const auto events = eventsForReport(report);
        ASSERT_EQ(events.size(), 9u);
        EXPECT_EQ(events[0], (UinputEvent{EV_ABS, ABS_X, c.expectX}));
        EXPECT_EQ(events[1], (UinputEvent{EV_ABS, ABS_Y, c.expectY}));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(events[2 + i], (UinputEvent{EV_KEY, codes[i], c.keys[i]})) << i;
        EXPECT_EQ(events[8], (UinputEvent{EV_SYN, SYN_REPORT, 0}));
    }
}

// The whole path from a controller frame to the events the kernel receives.
TEST(DeviceUinputEvents, FromControllerFrame) {
    ControllerState device;
    const std::uint8_t frame[] = {0xAA, 0x80, 0x7F, 0x21, 0xAA ^ 0x80 ^ 0x7F ^ 0x21};
    ASSERT_TRUE(decode(frame, device).any());
    const auto events = eventsForReport(makePositionReport(1, device.axisX, device.axisY, device.buttons));
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[1].value, 32768);
    EXPECT_EQ(events[2].value, 1);  // Key1
    EXPECT_EQ(events[7].value, 1);  // Key6
}

// What uinput is asked to create: named after the program and the id, X and Y
// from 0 to 32768 centred, six joystick buttons and nothing else.
TEST(DeviceUinputDescription, JoystickShape) {
    libevdev* description = describeJoystick("tessaly", 7);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(libevdev_get_name(description), "tessaly vJoy 7");
    for (unsigned axis : {ABS_X, ABS_Y}) {
        EXPECT_TRUE(libevdev_has_event_code(description, EV_ABS, axis));
        EXPECT_EQ(libevdev_get_abs_minimum(description, axis), 0);
        EXPECT_EQ(libevdev_get_abs_maximum(description, axis), 32768);
    }
    EXPECT_FALSE(libevdev_has_event_code(description, EV_ABS, ABS_Z));
    int keys = 0;
    for (unsigned code = 0; code <= KEY_MAX; ++code) keys += libevdev_has_event_code(description, EV_KEY, code) ? 1 : 0;
    EXPECT_EQ(keys, 6);
    for (unsigned code : uinputButtonCodes()) EXPECT_TRUE(libevdev_has_event_code(description, EV_KEY, code));
    libevdev_free(description);
    EXPECT_EQ(joystickName("", 2), "vJoy vJoy 2");
}

class DeviceUinputOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("tessaly-uinput-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

// Runs probe in a child process: what another program would see.
IdOwnership probeFromOtherProcess(unsigned id) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(static_cast<int>(probeId(id)));
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<IdOwnership>(WEXITSTATUS(status));
}

TEST_F(DeviceUinputOwnership, LockHeldAcrossProcesses) {
    EXPECT_EQ(lockDirectory(), (folder / "vJoyInterface").string());
    EXPECT_EQ(probeFromOtherProcess(3), IdOwnership::Free);
    {
        IdLock lock;
        ASSERT_TRUE(lock.acquire(3));
        EXPECT_EQ(probeFromOtherProcess(3), IdOwnership::OwnedElsewhere);
        EXPECT_EQ(probeFromOtherProcess(4), IdOwnership::Free);
        IdLock second;
        EXPECT_FALSE(second.acquire(3));
        IdLock moved = std::move(lock);
        EXPECT_TRUE(moved.held());
        EXPECT_EQ(probeFromOtherProcess(3), IdOwnership::OwnedElsewhere);
    }
    EXPECT_EQ(probeFromOtherProcess(3), IdOwnership::Free);
}

// A folder another user could write to is not trusted with lock files.
TEST_F(DeviceUinputOwnership, OpenFolderRejected) {
    std::filesystem::create_directories(folder / "vJoyInterface");
    std::filesystem::permissions(folder / "vJoyInterface", std::filesystem::perms::all);
    EXPECT_NE(lockDirectory(), (folder / "vJoyInterface").string());
}

// Where the lock folder goes when the runtime folder is unusable and the
// shared one in /tmp is not ours. `sharedTemp` is a folder of the test
// standing in for /tmp.
struct LockPlaceCase {
    const char* name;
    const char* runtimeDir;  // relative to the test folder; "" unset, "!rel" a relative path
    const char* shared;      // what lies at <tmp>/vJoyInterface-<uid>: "", "ours", "other user", "link", "open"
    const char* cacheHome;   // relative to the test folder, "" unset
    const char* home;        // relative to the test folder, "" unset
    const char* expected;    // relative to the test folder, "" none
    const char* saysWhy;     // in what is written, "" nothing
};

const LockPlaceCase kLockPlaceCases[] = {
    {"runtime_folder_first", "run", "other user", "cache", "home", "run/vJoyInterface", ""},
    {"shared_folder_without_runtime", "", "", "cache", "home", "tmp/vJoyInterface-<uid>", ""},
    {"shared_folder_of_ours_kept", "", "ours", "cache", "home", "tmp/vJoyInterface-<uid>", ""},
    {"another_user_holds_shared", "", "other user", "cache", "home", "cache/vJoyInterface",
     "XDG_RUNTIME_DIR is not set"},
    {"runtime_file_and_link_planted", "runfile", "link", "cache", "home", "cache/vJoyInterface", "is not a folder"},
    {"relative_runtime_and_open_shared", "!rel", "open", "cache", "home", "cache/vJoyInterface",
     "is open to other users"},
    {"home_cache_made_when_missing", "", "other user", "", "home", "home/.cache/vJoyInterface",
     "XDG_RUNTIME_DIR is not set"},
    {"relative_cache_home_ignored", "", "other user", "!rel", "home", "home/.cache/vJoyInterface", "kept in"},
    {"nowhere_says_so", "", "other user", "", "", "", "no folder for joystick id locks"},
};

class DeviceLockPlaces : public ::testing::TestWithParam<LockPlaceCase> {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("tessaly-lockplaces-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root / "home");
        { std::ofstream(root / "runfile") << "not a folder"; }
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string place(const std::string& relative) const {
        if (relative.empty()) return {};
        if (relative == "!rel") return "relative/folder";
        return (root / relative).string();
    }
    std::filesystem::path root;
};

TEST_P(DeviceLockPlaces, Table) {
    const LockPlaceCase& c = GetParam();
    const std::string uid = std::to_string(::getuid());
    const std::filesystem::path shared = root / "tmp" / ("vJoyInterface-" + uid);
    const std::string kind = c.shared;
    if (kind == "ours" || kind == "open" || kind == "other user") {
        std::filesystem::create_directory(shared);
        std::filesystem::permissions(shared,
                                     kind == "open" ? std::filesystem::perms::all : std::filesystem::perms::owner_all);
    }
    if (kind == "other user") {
        // As root the folder is given away; as anyone else a folder of
        // another user is already what a plain user sees in /tmp, and an
        // open one stands in for it (both are refused for the same reason: not ours alone).
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
        } else {
            std::filesystem::permissions(shared, std::filesystem::perms::all);
        }
    }
    if (kind == "link") std::filesystem::create_directory_symlink(root / "home", shared);

    LockPlaces places{place(c.runtimeDir), (root / "tmp").string(), place(c.cacheHome), place(c.home)};
    std::ostringstream why;
    std::string expected = c.expected;
    if (const auto at = expected.find("<uid>"); at != std::string::npos) expected.replace(at, 5, uid);
    const std::string chosen = chooseLockDirectory(places, why);
    EXPECT_EQ(chosen, expected.empty() ? std::string() : (root / expected).string());
    const std::string said = why.str();
    if (std::string(c.saysWhy).empty()) {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_NE(said.find(c.saysWhy), std::string::npos) << said;
        EXPECT_NE(said.find(shared.string()), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    if (!chosen.empty()) {
        struct stat info {};
        ASSERT_EQ(::lstat(chosen.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // A folder of another user is never touched.
    if (kind == "other user" && ::getuid() == 0) {
        struct stat info {};
        ASSERT_EQ(::lstat(shared.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceLockPlaces, ::testing::ValuesIn(kLockPlaceCases),
                         [](const ::testing::TestParamInfo<LockPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// This library, loaded as the program would load it, on this machine.
TEST(DeviceUinputLibrary, ReportsDriverStateHonestly) {
    void* library = ::dlopen(VJOY_UINPUT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto enabled = reinterpret_cast<int (*)()>(::dlsym(library, "vJoyEnabled"));
    const auto status = reinterpret_cast<int (*)(unsigned)>(::dlsym(library, "GetVJDStatus"));
    const auto acquire = reinterpret_cast<int (*)(unsigned)>(::dlsym(library, "AcquireVJD"));
    const auto axis = reinterpret_cast<int (*)(unsigned, unsigned)>(::dlsym(library, "GetVJDAxisExist"));
    const auto buttons = reinterpret_cast<int (*)(unsigned)>(::dlsym(library, "GetVJDButtonNumber"));
    const auto update = reinterpret_cast<int (*)(unsigned, void*)>(::dlsym(library, "UpdateVJD"));
    ASSERT_TRUE(enabled && status && acquire && axis && buttons && update);
    for (const char* name : {"DriverMatch", "RelinquishVJD", "ResetVJD"}) EXPECT_NE(::dlsym(library, name), nullptr);

    EXPECT_EQ(axis(1, VJOY_USAGE_X), 1);
    EXPECT_EQ(axis(16, VJOY_USAGE_Y), 1);
    EXPECT_EQ(axis(17, VJOY_USAGE_X), 0);
    EXPECT_EQ(axis(1, 0x32), 0);
    EXPECT_EQ(buttons(1), 6);
    EXPECT_EQ(status(0), VJOY_MISSING);
    EXPECT_EQ(status(17), VJOY_MISSING);

    const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        EXPECT_NE(enabled(), 0);
        GTEST_SKIP() << "/dev/uinput is writable here; the not-enabled answers are not checked";
    }
    EXPECT_EQ(enabled(), 0);
    EXPECT_EQ(status(1), VJOY_MISSING);
    EXPECT_EQ(acquire(1), 0);
    VJoyPositionReport report{};
    EXPECT_EQ(update(1, &report), 0);
    ::dlclose(library);
}

// Without access to /dev/uinput the library says why, once, on standard error.
TEST(DeviceUinputLibrary, NoUinputAccessIsNamedOnceOnStandardError) {
    const int probe = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "/dev/uinput is writable here";
    }
    char pattern[] = "/tmp/uinput_stderr_XXXXXX";
    const int out = ::mkstemp(pattern);
    ASSERT_GE(out, 0);
    // A fresh copy of the library: a test that ran before in this process may
    // have loaded it already (and it said its line there), and the child
    // inherits that instance; a copy is a file of its own and loads anew.
    const std::filesystem::path copy = std::string(pattern) + ".so";
    std::filesystem::copy_file(VJOY_UINPUT_LIBRARY, copy);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out, 2);
        void* library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) ::_exit(2);
        const auto enabled = reinterpret_cast<int (*)()>(::dlsym(library, "vJoyEnabled"));
        const auto status = reinterpret_cast<int (*)(unsigned)>(::dlsym(library, "GetVJDStatus"));
        const int answers = enabled() + enabled() + (status(1) == VJOY_MISSING ? 0 : 1);
        ::_exit(answers == 0 ? 0 : 3);
    }
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0);
    std::ifstream in(pattern);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ::close(out);
    ::unlink(pattern);
    std::filesystem::remove(copy);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("/dev/uinput"), std::string::npos) << text;
    EXPECT_NE(text.find("README"), std::string::npos) << text;
}

}  // namespace
