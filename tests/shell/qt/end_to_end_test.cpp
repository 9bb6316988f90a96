// tessaly run as a user runs it: its settings file names a serial device on a
// pseudo-terminal, the fake vJoy library stands in for the driver. A line
// from the controller reaches UpdateVJD; SIGTERM or SIGINT ends the program
// with exit code 0, the settings saved and the vJoy device given back, also
// while a message box waits for an answer.
#include "tests/shell/qt/qt_test_support.h"

using namespace tessaly::shell;

using namespace qttest;

namespace {

class EndToEndTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    std::map<std::string, std::string> env(const std::string& libraryDir) const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                {"HOME", dir_.path().string()},
                {"LD_LIBRARY_PATH", libraryDir},
                {"FAKE_VJOY_LOG", log().string()}};
    }
    fs::path settings() const { return dir_ / "config" / "Tessaly" / "config.ini"; }
    fs::path log() const { return dir_ / "vjoy.log"; }
    bool logHas(const std::string& text) const { return readFile(log()).find(text) != std::string::npos; }
    void writeSettings(const std::string& port) const {
        writeFile(settings(),
                  "[General]\nVersion=1.0\nDeviceCount=1\n"
                  "[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
                      port + "\nBaudRate=115200\nUdpPort=5000\nJoystickId=2\nInvertXAxis=0\nInvertYAxis=0\n");
    }

    TempDir dir_;
};

TEST_P(EndToEndTest, ControllerLineReachesTheJoystickAndASignalEndsCleanly) {
    Pty pty;
    writeSettings(pty.path());
    Program program(TESSALY_BINARY, env(FAKE_VJOY_DIR), dir_.path(), "tessaly");

    ASSERT_TRUE(waitFor([&] { return logHas("AcquireVJD 2 -> 1") || !program.running(); })) << program.errors();
    ASSERT_TRUE(program.running()) << program.errors();

    // The reader opens the port after the joystick is bound; the line is sent
    // again until a report arrives (a line sent before the port is set up may
    // be flushed away).
    const bool reported = waitFor([&] {
        pty.write("Key2 Pressed\n");
        return waitFor([&] { return logHas("UpdateVJD 2 device=2") && logHas("buttons=0x02"); }, 1000);
    });
    EXPECT_TRUE(reported) << readFile(log()) << program.errors();
    EXPECT_NE(program.output().find("成功加载vJoyInterface.dll"), std::string::npos) << program.output();

    program.signal(GetParam());
    EXPECT_EQ(program.wait(kEventTimeoutMs), std::optional<int>(0)) << program.errors();
    EXPECT_TRUE(logHas("RelinquishVJD 2")) << readFile(log());
    const std::string saved = readFile(settings());
    for (const char* key : {"Version=1.0", "AllowMultiInstance=0", "DeviceCount=1", "[Window]", "Width=480",
                            "Height=590", "Name=Pad", "SerialPort="})
        EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
    EXPECT_NE(saved.find("SerialPort=" + pty.path()), std::string::npos) << saved;
}

TEST_P(EndToEndTest, SignalWhileAMessageBoxWaitsEndsWithZero) {
    // A copy of the program with no vJoy library beside it or on the search
    // path: loading the library fails and the warning box waits for an answer.
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder / "nolib");
    const fs::path binary = folder / "tessaly";
    fs::copy_file(TESSALY_BINARY, binary);
    Pty pty;
    writeSettings(pty.path());
    auto environment = env((folder / "nolib").string());
    Program program(binary.string(), environment, dir_.path(), "tessaly");

    ASSERT_TRUE(waitFor([&] {
        return program.output().find("无法加载vJoyInterface.dll") != std::string::npos || !program.running();
    })) << program.output()
        << program.errors();
    ASSERT_TRUE(program.running()) << program.errors();

    program.signal(GetParam());
    EXPECT_EQ(program.wait(kEventTimeoutMs), std::optional<int>(0)) << program.errors();
    const std::string saved = readFile(settings());
    EXPECT_NE(saved.find("[Window]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Name=Pad"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
