// The settings file through its public calls: device round trips, the
// canonical save, [Window] geometry and the documented edge cases. On Linux
// each test points XDG_CONFIG_HOME at its own temporary folder; on Windows,
// where nothing moves the application-data folder, each test starts without
// the file there and puts back what was there before.
#include "settings/settings.h"
#include "text/wide_text.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#if !SETTINGS_TEST_WINDOWS
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#endif

using namespace tessaly::settings;

namespace {

using namespace settings_test;

// Folder of the stored sample files, given at build time.
const fs::path kData = SETTINGS_TEST_DATA;
// Used in ordinary if statements, so both branches compile on every platform; the #if further down
// guards the code that needs POSIX calls.
constexpr bool kWindows = SETTINGS_TEST_WINDOWS;

class SettingsFile : public testing::Test {
protected:
    // On Windows the real settings file is moved out of the way: its bytes are kept in previous_
    // and the file removed, so each test begins with no file.
    void SetUp() override {
        if (!kWindows) return;
        if (fs::exists(file())) previous_ = readBytes(file());
        std::error_code ignored;
        // remove_all also clears a folder left where the file should be, as the unreadable-file
        // test makes.
        fs::remove_all(file(), ignored);
    }
    void TearDown() override {
        // Nothing to undo elsewhere: the file lives inside folder_, which is removed with the
        // fixture.
        if (!kWindows) return;
        std::error_code ignored;
        fs::remove_all(file(), ignored);
        // The file is written back only if one existed before SetUp.
        if (previous_) writeBytes(file(), *previous_);
    }

    // Off Windows the path is the one the tests expect settingsPath() to build under
    // XDG_CONFIG_HOME.
    fs::path file() const { return kWindows ? fs::path(settingsPath()) : folder_.path() / "Tessaly" / "config.ini"; }
    void putFile(const std::string& bytes) {
        // The application folder is made first, since these files are written before the code
        // under test has created it.
        fs::create_directories(file().parent_path());
        writeBytes(file(), bytes);
    }
    // The file's text as UTF-8, also when the system wrote it in UTF-16LE.
    std::string fileBytes() const {
        const std::string bytes = readBytes(file());
        // A leading FF FE is the UTF-16LE byte order mark; it is dropped before the rest is
        // converted.
        if (bytes.starts_with("\xFF\xFE")) return utf16leToUtf8(std::string_view(bytes).substr(2));
        return bytes;
    }

    // Declared before xdg_ because members are built in declaration order and xdg_ is built from
    // this folder's path.
    TempFolder folder_;
    // Set on every platform; only the non-Windows branch of file() reads folder_.
    ScopedEnvironment xdg_{"XDG_CONFIG_HOME", folder_.path().string()};
    std::optional<std::string> previous_;
};

// Settings that differ from the defaults only in name, port and joystick id.
DeviceSettings device(std::wstring name, std::wstring port, unsigned id) {
    DeviceSettings s;
    s.Name = std::move(name);
    s.SerialPort = std::move(port);
    s.JoystickId = id;
    return s;
}

TEST_F(SettingsFile, PathIsInsideTheConfigFolder) {
    if (kWindows) GTEST_SKIP() << "the Windows folder is tested in settings_windows_path_test";
    // fromUtf8 turns the folder's UTF-8 path into the wide form settingsPath() returns.
    EXPECT_EQ(settingsPath(), fromUtf8(file().string()));
}

TEST_F(SettingsFile, NoFileGivesDefaultsAndTheFirstSaveWritesTheCanonicalFile) {
    // With no file the defaults are no devices and a 480 by 590 window without a position.
    EXPECT_EQ(loadDeviceCount(), 0);
    const WindowGeometry geometry = loadWindowGeometry();
    EXPECT_FALSE(geometry.hasPosition);
    EXPECT_EQ(geometry.width, 480);
    EXPECT_EQ(geometry.height, 590);
    DeviceSettings loaded;
    loaded.Name = L"changed";
    // Loading a missing section still reports success and overwrites every field, including the
    // Name set above, with the defaults.
    EXPECT_TRUE(loadDeviceSettings(0, loaded));
    EXPECT_EQ(loaded, DeviceSettings{});
    EXPECT_TRUE(fs::is_directory(file().parent_path()));  // made at the first access
    EXPECT_FALSE(fs::exists(file()));

    // The rectangle is left, top, right, bottom: 600 - 120 and 670 - 80 give the 480 by 590
    // written to the file.
    saveSettings({}, WindowRect{120, 80, 600, 670});
    EXPECT_EQ(fileBytes(),
              "[General]\r\nVersion=1.0\r\nAllowMultiInstance=0\r\nDeviceCount=0\r\n"
              "[Window]\r\nPosX=120\r\nPosY=80\r\nWidth=480\r\nHeight=590\r\n");
}

TEST_F(SettingsFile, EveryFieldRoundTrips) {
    // Three sections: one with non-ASCII text and both flags changed, one with quotes in the name
    // and the top UDP port, and the plain defaults.
    const DeviceSettings cases[] = {
        [] {
            DeviceSettings s;
            s.Name = L"左手手柄";
            s.ConnectionType = 0;
            // Windows reads port names up to 31 characters.
            s.SerialPort = kWindows ? L"COM12" : L"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
            s.BaudRate = 115200;
            s.UdpPort = 5000;
            s.JoystickId = 16;
            s.InvertXAxis = true;
            s.InvertYAxis = false;
            return s;
        }(),
        [] {
            DeviceSettings s;
            s.Name = L"UDP pad \"quoted\" inside";
            s.ConnectionType = 1;
            s.SerialPort = L"COM3";
            s.BaudRate = 9600;
            s.UdpPort = 65535;
            s.JoystickId = 2;
            s.InvertXAxis = false;
            s.InvertYAxis = true;
            return s;
        }(),
        DeviceSettings{},
    };
    // All three are saved before any is read back, so a later save must not disturb earlier
    // sections.
    for (int i = 0; i < 3; ++i) saveDeviceSettings(i, cases[i]);
    for (int i = 0; i < 3; ++i) {
        DeviceSettings loaded;
        EXPECT_TRUE(loadDeviceSettings(i, loaded));
        EXPECT_EQ(loaded, cases[i]) << "Device" << i;
    }
}

TEST_F(SettingsFile, DeviceKeysAreWrittenInTheirOrder) {
    DeviceSettings s;
    s.Name = L"手柄";
    s.ConnectionType = 1;
    s.SerialPort = L"/dev/ttyUSB0";
    s.BaudRate = 57600;
    s.UdpPort = 6000;
    s.JoystickId = 3;
    s.InvertXAxis = true;
    // Saving index 4 into an empty file writes only [Device4]; this call adds no [General]
    // section.
    saveDeviceSettings(4, s);
    EXPECT_EQ(fileBytes(),
              "[Device4]\r\nName=\xE6\x89\x8B\xE6\x9F\x84\r\nConnectionType=1\r\nSerialPort=/dev/ttyUSB0\r\n"
              "BaudRate=57600\r\nUdpPort=6000\r\nJoystickId=3\r\nInvertXAxis=1\r\nInvertYAxis=0\r\n");
}

TEST_F(SettingsFile, OptionalKeysFollowTheEightOnlyWhenNotDefault) {
    DeviceSettings s;
    s.Name = L"pad";
    s.DeadZoneX = 12;
    s.CenterY = -7;
    s.InputTimeoutMs = 1500;
    saveDeviceSettings(0, s);
    // The eight fixed keys come first in fixed order; the optional ones follow only when they
    // differ from the default, so DeadZoneY and CenterX are absent.
    EXPECT_EQ(fileBytes(),
              "[Device0]\r\nName=pad\r\nConnectionType=0\r\nSerialPort=\r\nBaudRate=9600\r\nUdpPort=5000\r\n"
              "JoystickId=1\r\nInvertXAxis=0\r\nInvertYAxis=0\r\nDeadZoneX=12\r\nCenterY=-7\r\n"
              "InputTimeoutMs=1500\r\n");
    DeviceSettings loaded;
    loadDeviceSettings(0, loaded);
    EXPECT_EQ(loaded, s);

    s.DeadZoneY = 50;
    s.CenterX = 100;
    // The list form rewrites the devices; std::nullopt leaves the window keys as they are.
    saveSettings(std::vector{s}, std::nullopt);
    loadDeviceSettings(0, loaded);
    EXPECT_EQ(loaded, s);
    // Back to the defaults: the keys go, the section is as it always was.
    saveSettings(std::vector{DeviceSettings{}}, std::nullopt);
    const std::string bytes = fileBytes();
    // Searching for the prefixes "DeadZone" and "Center" covers both axes at once.
    for (const char* key : {"DeadZone", "Center", "InputTimeoutMs"})
        EXPECT_EQ(bytes.find(key), std::string::npos) << key;
}

TEST_F(SettingsFile, OptionalKeysOutOfRangeAreClamped) {
    struct Case {
        const char* text;
        int deadZone;
        int center;
        int timeout;
    };
    // Each row: the text read, then the expected DeadZoneX, CenterX and InputTimeoutMs; rows clamp
    // to 0..50, -100..100 and 0..3600000, and text that is not a number reads as 0.
    const Case cases[] = {
        {"DeadZoneX=80\r\nCenterX=250\r\nInputTimeoutMs=99999999\r\n", 50, 100, 3'600'000},
        {"DeadZoneX=-3\r\nCenterX=-250\r\nInputTimeoutMs=-5\r\n", 0, -100, 0},
        {"DeadZoneX=abc\r\nCenterX=\r\nInputTimeoutMs=x1\r\n", 0, 0, 0},
        {"DeadZoneX=50\r\nCenterX=-100\r\nInputTimeoutMs=1\r\n", 50, -100, 1},
    };
    for (const Case& c : cases) {
        // putFile replaces the whole file each round, so each row is read on its own.
        putFile(std::string("[Device0]\r\nName=x\r\n") + c.text);
        DeviceSettings s;
        loadDeviceSettings(0, s);
        EXPECT_EQ(s.DeadZoneX, c.deadZone) << c.text;
        EXPECT_EQ(s.CenterX, c.center) << c.text;
        EXPECT_EQ(s.InputTimeoutMs, c.timeout) << c.text;
        // The Y keys are absent in every row and must stay at their default of 0.
        EXPECT_EQ(s.DeadZoneY, 0);
        EXPECT_EQ(s.CenterY, 0);
    }
}

TEST_F(SettingsFile, NonZeroFlagsReadAsSetAndAreSavedAsOne) {
    // ConnectionType=7 reads as 1, the same rule as the flags: any non-zero value counts as set.
    putFile("[Device0]\r\nName=x\r\nConnectionType=7\r\nInvertXAxis=2\r\nInvertYAxis=-1\r\n");
    DeviceSettings s;
    loadDeviceSettings(0, s);
    EXPECT_EQ(s.ConnectionType, 1);
    EXPECT_TRUE(s.InvertXAxis);
    EXPECT_TRUE(s.InvertYAxis);
    saveSettings(std::vector{s}, std::nullopt);
    const std::string bytes = fileBytes();
    EXPECT_NE(bytes.find("ConnectionType=1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("InvertXAxis=1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("InvertYAxis=1\r\n"), std::string::npos);
}

TEST_F(SettingsFile, LongValuesAreCutToTheirReadLimits) {
    DeviceSettings s;
    // 300 wide characters, more than the 255 a name keeps after a load.
    s.Name = std::wstring(300, L'名');
    s.SerialPort = L"/dev/" + std::wstring(295, L'p');
    saveDeviceSettings(0, s);
    DeviceSettings loaded;
    loadDeviceSettings(0, loaded);
    EXPECT_EQ(loaded.Name, std::wstring(255, L'名'));
    // Device paths, unlike COM names, need more than 31 characters.
    EXPECT_EQ(loaded.SerialPort, s.SerialPort.substr(0, kWindows ? 31 : 255));
}

TEST_F(SettingsFile, AllowMultiInstanceIsKeptThroughSaves) {
    // A file holding only this key: the save keeps it in place and adds Version and DeviceCount
    // after it.
    putFile("[General]\r\nAllowMultiInstance=1\r\n");
    saveSettings({}, std::nullopt);
    // Two saves in a row must leave the same bytes as one.
    saveSettings({}, std::nullopt);
    EXPECT_EQ(fileBytes(), "[General]\r\nAllowMultiInstance=1\r\nVersion=1.0\r\nDeviceCount=0\r\n");
}

TEST_F(SettingsFile, EmptyAllowMultiInstanceIsWrittenAsZero) {
    // An empty value is written back as 0, not kept empty.
    putFile("[General]\r\nAllowMultiInstance=\r\n");
    saveSettings({}, std::nullopt);
    EXPECT_EQ(fileBytes(), "[General]\r\nAllowMultiInstance=0\r\nVersion=1.0\r\nDeviceCount=0\r\n");
}

TEST_F(SettingsFile, DeletingTheSecondOfThreeRenumbersTheRest) {
    // Class template argument deduction makes this a std::vector<DeviceSettings>.
    std::vector devices{device(L"一", L"COM1", 1), device(L"二", L"COM2", 2), device(L"三", L"COM3", 3)};
    saveSettings(devices, std::nullopt);
    ASSERT_EQ(loadDeviceCount(), 3);

    // What deleting a device does: its section goes, then everything is saved.
    deleteDeviceSection(1);
    devices.erase(devices.begin() + 1);
    // The remaining two are written as Device0 and Device1, so the old third section must not
    // linger as [Device2].
    saveSettings(devices, std::nullopt);

    EXPECT_EQ(loadDeviceCount(), 2);
    DeviceSettings first, second;
    loadDeviceSettings(0, first);
    loadDeviceSettings(1, second);
    EXPECT_EQ(first, devices[0]);
    EXPECT_EQ(second, devices[1]);
    EXPECT_EQ(fileBytes().find("[Device2]"), std::string::npos);
}

TEST_F(SettingsFile, SavingAfterALongerListGivesTheCanonicalFile) {
    if (kWindows) GTEST_SKIP() << "the layout of our own writer; the system's writer has its own";
    fs::create_directories(file().parent_path());
    // The whole file is then compared byte for byte with the stored after-image.
    fs::copy_file(kData / "saves" / "longer_list.before.ini", file());
    const std::vector devices{device(L"左手手柄", L"/dev/ttyUSB0", 1), device(L"Corvel", L"COM4", 2)};
    // The width is -720 - (-1200) = 480 and the height 560 - (-40) = 600.
    saveSettings(devices, WindowRect{-1200, -40, -720, 560});
    EXPECT_EQ(fileBytes(), readBytes(kData / "saves" / "longer_list.after.ini"));
}

TEST_F(SettingsFile, SaveThroughAnAccessorMatchesTheListForm) {
    struct Entry {
        DeviceSettings settings;
        int loadStatus;
    };
    const std::vector<Entry> entries{{device(L"a", L"COM1", 1), 0}, {device(L"b", L"COM2", 2), 1}};
    // The accessor form takes a count and a function returning each entry's settings by reference,
    // so callers can save from their own structures.
    saveSettings(
        entries.size(), [&](std::size_t i) -> const DeviceSettings& { return entries[i].settings; }, std::nullopt);
    const std::string accessorBytes = fileBytes();
    // Removed so the list form writes from no file, as the accessor form did.
    fs::remove(file());
    saveSettings(std::vector{entries[0].settings, entries[1].settings}, std::nullopt);
    EXPECT_EQ(fileBytes(), accessorBytes);
}

TEST_F(SettingsFile, SaveWithoutAWindowLeavesWindowKeysAlone) {
    putFile("[Window]\r\nPosX=5\r\nPosY=6\r\nWidth=700\r\nHeight=800\r\n");
    saveSettings({}, std::nullopt);
    const WindowGeometry geometry = loadWindowGeometry();
    EXPECT_TRUE(geometry.hasPosition);
    EXPECT_EQ(geometry.x, 5);
    EXPECT_EQ(geometry.y, 6);
    EXPECT_EQ(geometry.width, 700);
    EXPECT_EQ(geometry.height, 800);
}

struct GeometryCase {
    const char* window;  // the [Window] lines
    WindowGeometry expected;
};

TEST_F(SettingsFile, WindowGeometryTable) {
    // Each row: the [Window] lines, then hasPosition, x, y, width, height. A position counts only
    // when both PosX and PosY read, a size of 300 by 100 falls back to 480 by 590, a lone Width is
    // kept, and PosX of -2147483648 gives no position.
    const GeometryCase cases[] = {
        {"", {false, 0, 0, 480, 590}},
        {"PosX=100\r\nPosY=200\r\nWidth=500\r\nHeight=600\r\n", {true, 100, 200, 500, 600}},
        {"PosX=100\r\nPosY=200\r\nWidth=300\r\nHeight=100\r\n", {true, 100, 200, 480, 590}},
        {"PosX=-1920\r\nPosY=-30\r\n", {true, -1920, -30, 480, 590}},
        {"PosX=100\r\n", {false, 0, 0, 480, 590}},
        {"PosY=100\r\nWidth=1000\r\n", {false, 0, 0, 1000, 590}},
        {"PosX=-2147483648\r\nPosY=0\r\n", {false, 0, 0, 480, 590}},
        {"PosX=abc\r\nPosY=\r\n", {false, 0, 0, 480, 590}},  // letters read as 0, empty as absent
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the row's text to every failure in this loop pass.
        SCOPED_TRACE(c.window);
        putFile(std::string("[Window]\r\n") + c.window);
        const WindowGeometry g = loadWindowGeometry();
        EXPECT_EQ(g.hasPosition, c.expected.hasPosition);
        // x and y are compared only when a position is expected.
        if (c.expected.hasPosition) {
            EXPECT_EQ(g.x, c.expected.x);
            EXPECT_EQ(g.y, c.expected.y);
        }
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
    }
}

TEST_F(SettingsFile, WindowRectIsStoredAsPositionAndSize) {
    saveWindowRect(WindowRect{-300, 40, 300, 700});
    // Stored as position and size: 300 - (-300) = 600 and 700 - 40 = 660.
    EXPECT_EQ(fileBytes(), "[Window]\r\nPosX=-300\r\nPosY=40\r\nWidth=600\r\nHeight=660\r\n");
    const WindowGeometry g = loadWindowGeometry();
    EXPECT_TRUE(g.hasPosition);
    EXPECT_EQ(g.x, -300);
    EXPECT_EQ(g.width, 600);
}

TEST_F(SettingsFile, AFileThatCannotBeReadGivesDefaultsAndIsNotReplaced) {
    fs::create_directories(file());  // a folder where the file should be
    DeviceSettings s;
    // Reading the folder fails, yet the load still reports success with the defaults.
    EXPECT_TRUE(loadDeviceSettings(0, s));
    EXPECT_EQ(s, DeviceSettings{});
    // The save must not replace the folder with a file; the count still reads as 0 afterwards.
    saveSettings(std::vector{device(L"x", L"COM1", 1)}, WindowRect{0, 0, 480, 590});
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(loadDeviceCount(), 0);
}

// The optional UDP keys: absent, nothing is written; set, they are read and
// kept through a save like every other key.
TEST_F(SettingsFile, OptionalUdpKeysAreKeptAndWrittenOnlyWhenSet) {
    DeviceSettings plain = device(L"Pad", L"COM3", 2);
    saveSettings(std::vector{plain}, std::nullopt);
    EXPECT_EQ(fileBytes().find("UdpBindAddress"), std::string::npos);
    EXPECT_EQ(fileBytes().find("UdpAllowedSenders"), std::string::npos);

    putFile(
        "[General]\r\nDeviceCount=1\r\n[Device0]\r\nName=Bridge\r\nConnectionType=1\r\nUdpPort=5005\r\n"
        "UdpBindAddress=127.0.0.1\r\nUdpAllowedSenders=127.0.0.1,10.0.0.9\r\n");
    DeviceSettings s;
    ASSERT_TRUE(loadDeviceSettings(0, s));
    EXPECT_EQ(s.UdpBindAddress, L"127.0.0.1");
    EXPECT_EQ(s.UdpAllowedSenders, L"127.0.0.1,10.0.0.9");
    saveSettings(std::vector{s}, std::nullopt);
    DeviceSettings again;
    ASSERT_TRUE(loadDeviceSettings(0, again));
    EXPECT_EQ(again, s);
    // After a save both UDP keys come straight after InvertYAxis, the bind address first.
    EXPECT_NE(fileBytes().find("InvertYAxis=0\r\nUdpBindAddress=127.0.0.1\r\nUdpAllowedSenders=127.0.0.1,10.0.0.9\r\n"),
              std::string::npos)
        << fileBytes();
}

// The adapter identity: absent, a device's section is exactly as before the
// key existed; set, it comes last and survives a load and a save. An edit
// keeps it only while the device stays on the same serial port.
TEST_F(SettingsFile, AdapterIdIsWrittenOnlyWhenKnownAndKeptOnEditOfTheSamePort) {
    // The exact file for one plain device; an AdapterId may only be appended to it.
    const std::string plainBytes =
        "[General]\r\nVersion=1.0\r\nAllowMultiInstance=0\r\nDeviceCount=1\r\n[Device0]\r\nName=Pad\r\n"
        "ConnectionType=0\r\nSerialPort=COM3\r\nBaudRate=9600\r\nUdpPort=5000\r\nJoystickId=2\r\n"
        "InvertXAxis=0\r\nInvertYAxis=0\r\n";
    DeviceSettings plain = device(L"Pad", L"COM3", 2);
    saveSettings(std::vector{plain}, std::nullopt);
    EXPECT_EQ(fileBytes(), plainBytes);

    // Two identity forms are tried, a colon-separated triple and a by-id name; both must be stored
    // as given.
    const std::vector<std::wstring> identities = {L"0403:6001:A50285BI",
                                                  L"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
    for (const std::wstring& identity : identities) {
        DeviceSettings known = plain;
        known.AdapterId = identity;
        saveSettings(std::vector{known}, std::nullopt);
        EXPECT_EQ(fileBytes(), plainBytes + "AdapterId=" + toUtf8(identity) + "\r\n");
        DeviceSettings loaded;
        ASSERT_TRUE(loadDeviceSettings(0, loaded));
        EXPECT_EQ(loaded, known);
    }
    // Saving without an identity removes the key again.
    saveSettings(std::vector{plain}, std::nullopt);
    EXPECT_EQ(fileBytes(), plainBytes);

    DeviceSettings stored = plain;
    stored.AdapterId = identities[0];
    DeviceSettings form = plain;
    form.BaudRate = 115200;
    // AdapterId is carried from the stored settings while the form is still serial on the stored
    // port: a baud change keeps it, a new port or UDP drops it.
    EXPECT_EQ(withHiddenKeysOf(form, stored).AdapterId, identities[0]);
    form.SerialPort = L"COM4";
    EXPECT_EQ(withHiddenKeysOf(form, stored).AdapterId, L"");
    form = plain;
    form.ConnectionType = CONNECTION_UDP;
    EXPECT_EQ(withHiddenKeysOf(form, stored).AdapterId, L"");
}

#if !SETTINGS_TEST_WINDOWS
// Bytes that are not UTF-8 (a name typed in Latin-1) are kept as they were
// through a load and a save, not replaced by U+FFFD.
TEST_F(SettingsFile, BytesThatAreNotUtf8AreKeptThroughASave) {
    // The comment line and the name hold bytes that are not valid UTF-8.
    putFile(
        "; Caf\xE9 comment\r\n[General]\r\nDeviceCount=1\r\n[Device0]\r\nName=Caf\xE9 \xFF\xFE!\r\n"
        "SerialPort=/dev/ttyUSB0\r\nJoystickId=3\r\n");
    DeviceSettings s;
    ASSERT_TRUE(loadDeviceSettings(0, s));
    EXPECT_EQ(s.JoystickId, 3u);
    saveSettings(std::vector{s}, std::nullopt);
    // readBytes, not fileBytes, so the raw bytes are checked.
    const std::string bytes = readBytes(file());
    EXPECT_NE(bytes.find("\r\nName=Caf\xE9 \xFF\xFE!\r\n"), std::string::npos) << bytes;
    EXPECT_TRUE(bytes.starts_with("; Caf\xE9 comment\r\n")) << bytes;
    EXPECT_EQ(bytes.find("\xEF\xBF\xBD"), std::string::npos) << bytes;
}

// Runs `work` in a child process and gives its exit code; a child that has
// not ended after 20 seconds (a hang) is killed and gives -1.
int inChild(const std::function<int()>& work) {
    // fork copies the test process; the child runs work and ends with _exit, which skips the
    // atexit handlers and stream flushes it inherited.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop polls every 10 ms
    // until the deadline.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // Past 20 seconds the child is killed and then waited for, so no zombie is left.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal rather than by exit also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A config.ini that is a FIFO must not hang the start (opening one for
// reading waits for a writer): it reads as unreadable, the start moves it
// aside, and saves go to a fresh file.
TEST_F(SettingsFile, AFifoAsTheSettingsFileNeverHangsTheStart) {
    fs::create_directories(file().parent_path());
    // 0600 gives read and write to the owner only; mkfifo puts a named pipe at the settings path.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Run in a child so a hanging open ends at the 20-second limit instead of blocking the whole
    // test run.
    EXPECT_EQ(inChild([] { return loadDeviceCount() == 0 ? 0 : 1; }), 0) << "reading a FIFO hung or failed";
    // The child inherits the captured standard error; the move-aside message is captured and
    // dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(inChild([] {
                  prepareSettingsFile();
                  saveSettings(std::vector<DeviceSettings>{DeviceSettings{}}, std::nullopt);
                  return loadDeviceCount() == 1 ? 0 : 1;
              }),
              0);
    testing::internal::GetCapturedStderr();
    // The child moved the FIFO aside and its save made a regular file in its place, seen here by
    // the parent.
    EXPECT_TRUE(fs::is_regular_file(file()));
}

// A folder the user cannot write (as root: the save runs as "nobody", since
// root may write anywhere): every failing save prints one line on standard
// error and tells the save listener, and the old file stays.
TEST_F(SettingsFile, ASaveIntoAReadOnlyFolderSaysSo) {
    putFile("[General]\r\nDeviceCount=0\r\n");
    const fs::path folder = file().parent_path();
    // Read and execute only: the folder can be listed and entered, but no entry can be created or
    // renamed in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Lets other users, the "nobody" account among them, pass through the temporary folder to the
    // settings folder.
    fs::permissions(folder_.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    const fs::path said = folder_.path() / "stderr.txt";
    const int code = inChild([&] {
        // Standard error goes to a file the parent reads after the child ends.
        std::FILE* err = std::freopen(said.c_str(), "w", stderr);
        if (err == nullptr) return 11;
        // Only as root does the child drop to "nobody"; the group is changed first, since setgid
        // is no longer allowed once setuid has given up root.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        std::vector<bool> outcomes;
        setSettingsSaveListener([&](bool saved) { outcomes.push_back(saved); });
        saveSettings(std::vector{device(L"Pad", L"COM3", 2)}, std::nullopt);
        saveWindowRect(WindowRect{0, 0, 480, 590});
        // Both saves, the device list and the window rectangle, must fail and each tell the
        // listener false.
        return outcomes == std::vector<bool>{false, false} ? 0 : 12;
    });
    EXPECT_EQ(code, 0);
    const std::string text = readBytes(said);
    // One line per failed save.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("tessaly: 设置未能保存到 " + file().string() + " ("), std::string::npos) << text;
    EXPECT_EQ(readBytes(file()), "[General]\r\nDeviceCount=0\r\n");

    // Writable again: the save works and the listener hears so.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    std::vector<bool> outcomes;
    setSettingsSaveListener([&](bool saved) { outcomes.push_back(saved); });
    saveSettings(std::vector{device(L"Pad", L"COM3", 2)}, std::nullopt);
    // Cleared before outcomes goes out of scope, since the listener's lambda refers to it.
    setSettingsSaveListener(nullptr);
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(loadDeviceCount(), 1);
}

// A save killed half-way leaves "config.ini.tmp-<pid>-<n>"; the next start
// removes those of processes that are gone and keeps a running one's.
TEST_F(SettingsFile, StartRemovesTemporariesOfSavesThatWereKilled) {
    putFile("[General]\r\nDeviceCount=0\r\n");
    // A child that exits at once gives a process id known to be gone once it is reaped.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path folder = file().parent_path();
    // The pid in the name is what prepareSettingsFile checks: the dead child's here, this running
    // process's own below.
    const fs::path stale = folder / ("config.ini.tmp-" + std::to_string(gone) + "-0");
    const fs::path live = folder / ("config.ini.tmp-" + std::to_string(::getpid()) + "-7");
    // A name not starting with config.ini.tmp- must be left alone whatever its pid.
    const fs::path other = folder / "notes.tmp-1-1";
    for (const fs::path& p : {stale, live, other}) writeBytes(p, "x");
    prepareSettingsFile();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(file()));
}

// Too large to read: moved aside with one line on standard error, and a
// fresh file takes the changes.
TEST_F(SettingsFile, StartMovesAnUnreadableFileAsideAndSavesAgain) {
    putFile("[General]\r\nDeviceCount=1\r\n");
    // 16 << 20 is 16,777,216 bytes; one byte more puts the file past the read limit, and
    // resize_file pads it with zero bytes.
    fs::resize_file(file(), (16u << 20) + 1);
    testing::internal::CaptureStderr();
    prepareSettingsFile();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("config.ini.bad-"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(file()));
    int aside = 0;
    // Exactly one config.ini.bad- entry must exist in the folder after the move.
    for (const auto& item : fs::directory_iterator(file().parent_path()))
        if (item.path().filename().string().starts_with("config.ini.bad-")) ++aside;
    EXPECT_EQ(aside, 1);
    // The fresh file takes the save and reads back one device.
    saveSettings(std::vector<DeviceSettings>{device(L"Pad", L"COM3", 2)}, std::nullopt);
    EXPECT_EQ(loadDeviceCount(), 1);
    // A readable file is left alone.
    testing::internal::CaptureStderr();
    prepareSettingsFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loadDeviceCount(), 1);
}
#endif

}  // namespace
