// `tessaly --diagnose` as a user runs it: the report on standard output and
// exit code 0, with the fake vJoy library, with no library at all and with no
// settings file; a running instance keeps its devices and its settings file,
// and the report process acquires no joystick.
#include "tests/shell/qt/qt_test_support.h"

using namespace tessaly::shell;

using namespace qttest;

namespace {

class DiagnoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    std::map<std::string, std::string> env(const std::string& libraryDir, const fs::path& log) const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                {"HOME", dir_.path().string()},
                {"LD_LIBRARY_PATH", libraryDir},
                {"VJOY_SDK_DIR", (dir_ / "nowhere").string()},
                {"FAKE_VJOY_LOG", log.string()}};
    }
    fs::path settings() const { return dir_ / "config" / "Tessaly" / "config.ini"; }
    void writeSettings(const std::string& port) const {
        writeFile(settings(),
                  "[General]\nVersion=1.0\nDeviceCount=1\n"
                  "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
                      port + "\nBaudRate=115200\nUdpPort=5000\nJoystickId=2\nInvertXAxis=0\nInvertYAxis=0\n");
    }
    // Runs the report to its end; its standard output.
    std::string diagnose(const std::string& binary, const std::string& libraryDir, const fs::path& log) {
        Program program(binary, env(libraryDir, log), dir_.path(), "diagnose", {"--diagnose"});
        EXPECT_EQ(program.wait(kEventTimeoutMs), std::optional<int>(0)) << program.errors();
        return program.output();
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    TempDir dir_;
};

TEST_F(DiagnoseTest, ReportsTheFakeLibraryAndTheConfiguredDeviceWithoutAcquiring) {
    Pty pty;
    writeSettings(pty.path());
    const std::string before = readFile(settings());
    const fs::path log = dir_ / "diagnose-vjoy.log";
    const std::string report = diagnose(TESSALY_BINARY, FAKE_VJOY_DIR, log);

    EXPECT_TRUE(has(report, "Tessaly diagnostic report\n")) << report;
    EXPECT_TRUE(has(report, "Library: " FAKE_VJOY_DIR "/libvJoyInterface.so\n")) << report;
    EXPECT_TRUE(has(report, "  2: free, X yes, Y yes, buttons 8, held by this process no\n")) << report;
    EXPECT_TRUE(has(report, "Device 1: \"Pad\"\n  settings: serial " + pty.path() + " at 115200 baud, vJoy id 2"))
        << report;
    EXPECT_TRUE(has(report, "Settings file: " + settings().string() + "\n  exists: yes, readable: yes")) << report;
    // It looked only: the driver was asked, never bound, and the file stays as it was.
    const std::string calls = readFile(log);
    EXPECT_TRUE(has(calls, "GetVJDStatus 2")) << calls;
    EXPECT_FALSE(has(calls, "AcquireVJD")) << calls;
    EXPECT_FALSE(has(calls, "ResetVJD")) << calls;
    EXPECT_EQ(readFile(settings()), before);
}

TEST_F(DiagnoseTest, NoLibraryAndNoSettingsFileAreSaid) {
    // A copy of the program with no library beside it or on the search path.
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder / "nolib");
    const fs::path binary = folder / "tessaly";
    fs::copy_file(TESSALY_BINARY, binary);
    const std::string report = diagnose(binary.string(), (folder / "nolib").string(), dir_ / "unused.log");

    EXPECT_TRUE(has(report, "- vJoy interface library not found: every device runs in simulation mode.\n")) << report;
    EXPECT_TRUE(has(report, "- No device is configured.\n")) << report;
    EXPECT_TRUE(has(report, "Library: not loaded (simulation mode)\n")) << report;
    EXPECT_TRUE(has(report, "  system search path [libvJoyInterface.so]: failed")) << report;
    EXPECT_TRUE(has(report, "  VJOY_SDK_DIR [" + (dir_ / "nowhere" / "x86").string())) << report;
    EXPECT_TRUE(has(report, "  exists: no, readable: no, writable: yes\n")) << report;
    EXPECT_TRUE(has(report, "none configured\n")) << report;
    EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(DiagnoseTest, RunningInstanceKeepsItsDevicesAndLock) {
    Pty pty;
    writeSettings(pty.path());
    const fs::path log = dir_ / "instance-vjoy.log";
    Program instance(TESSALY_BINARY, env(FAKE_VJOY_DIR, log), dir_.path(), "instance");
    ASSERT_TRUE(waitFor([&] { return has(readFile(log), "AcquireVJD 2 -> 1") || !instance.running(); }))
        << instance.errors();

    const std::string report = diagnose(TESSALY_BINARY, FAKE_VJOY_DIR, dir_ / "diagnose-vjoy.log");
    EXPECT_TRUE(has(report, "Device 1: \"Pad\"")) << report;
    // The instance still runs and still drives its joystick: a line reaches it.
    ASSERT_TRUE(instance.running()) << instance.errors();
    EXPECT_FALSE(has(readFile(log), "RelinquishVJD")) << readFile(log);
    const bool reported = waitFor([&] {
        pty.write("Key3 Pressed\n");
        return waitFor([&] { return has(readFile(log), "buttons=0x04"); }, 1000);
    });
    EXPECT_TRUE(reported) << readFile(log);
    // And it still holds the single-instance lock: a plain start gives way.
    Program second(TESSALY_BINARY, env(FAKE_VJOY_DIR, dir_ / "second-vjoy.log"), dir_.path(), "second");
    EXPECT_EQ(second.wait(kEventTimeoutMs), std::optional<int>(0)) << second.errors();
    EXPECT_TRUE(instance.running());
    instance.signal(SIGTERM);
    EXPECT_EQ(instance.wait(kEventTimeoutMs), std::optional<int>(0)) << instance.errors();
}

}  // namespace
