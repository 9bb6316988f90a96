// The single-instance rule with real tessaly processes: a second start asks
// the first for its window and exits 0 while the first runs on; a lock left
// by a dead process does not block; AllowMultiInstance=1 in the config.ini
// beside the program lets several run, the same key in the settings file
// does not. Each test has its own runtime and settings folders.
#include <sys/socket.h>
#include <sys/un.h>

#include "tests/shell/qt/qt_test_support.h"

using namespace tessaly::shell;

using namespace qttest;

namespace {

constexpr char kReady[] = "没有系统托盘，显示配置窗口";
constexpr char kRaiseLine[] = "另一个实例请求显示窗口";

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    std::map<std::string, std::string> env() const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                {"HOME", dir_.path().string()},
                {"LD_LIBRARY_PATH", FAKE_VJOY_DIR},
                {"FAKE_VJOY_LOG", (dir_ / "vjoy.log").string()}};
    }
    std::unique_ptr<Program> start(const std::string& tag, const std::string& binary = TESSALY_BINARY) {
        return std::make_unique<Program>(binary, env(), dir_.path(), tag);
    }
    fs::path lockFile() const { return dir_ / "run" / "Tessaly_SingleInstance_Mutex.lock"; }
    static bool ready(Program& p) { return p.errors().find(kReady) != std::string::npos; }

    // Starts the first instance and waits until it holds the lock and runs.
    std::unique_ptr<Program> startFirst() {
        auto first = start("first");
        EXPECT_TRUE(waitFor([&] { return ready(*first) || !first->running(); })) << first->errors();
        EXPECT_TRUE(first->running()) << first->errors();
        EXPECT_TRUE(lockHeld(lockFile()));
        return first;
    }

    // A second start exits 0 and the first, still running, was asked for its window.
    void expectSecondStartDefers(Program& first) {
        auto second = start("second");
        EXPECT_EQ(second->wait(kEventTimeoutMs), std::optional<int>(0)) << second->errors();
        EXPECT_TRUE(waitFor([&] { return first.errors().find(kRaiseLine) != std::string::npos; })) << first.errors();
        EXPECT_TRUE(first.running());
    }

    static void expectCleanEnd(Program& p) {
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait(kEventTimeoutMs), std::optional<int>(0)) << p.errors();
    }

    TempDir dir_;
};

TEST_F(InstanceTest, SecondStartExitsZeroAndTheFirstRunsOn) {
    auto first = startFirst();
    expectSecondStartDefers(*first);
    expectCleanEnd(*first);
    // The lock is free again for the next start.
    EXPECT_FALSE(lockHeld(lockFile()));
}

TEST_F(InstanceTest, LockAndSocketLeftByADeadProcessDoNotBlock) {
    // A process that took the lock and died without a word.
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(lockFile().c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_TRUE(waitFor([&] { return lockHeld(lockFile()); }));
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);

    // And its socket file, bound and abandoned.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socketPath = (dir_ / "run" / "Tessaly_SingleInstance_Mutex").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    auto first = startFirst();
    expectSecondStartDefers(*first);
    expectCleanEnd(*first);
}

TEST_F(InstanceTest, AllowMultiInstanceBesideTheProgramLetsSeveralRun) {
    // A copy of the program in a folder of its own, with its config.ini.
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder);
    const fs::path binary = folder / "tessaly";
    fs::copy_file(TESSALY_BINARY, binary);
    writeFile(folder / "config.ini", "[General]\r\nAllowMultiInstance=1\r\n");

    auto one = start("one", binary.string());
    auto two = start("two", binary.string());
    EXPECT_TRUE(waitFor([&] { return ready(*one) && ready(*two); })) << one->errors() << two->errors();
    EXPECT_TRUE(one->running());
    EXPECT_TRUE(two->running());
    expectCleanEnd(*one);
    expectCleanEnd(*two);
}

TEST_F(InstanceTest, AllowMultiInstanceInTheSettingsFileHasNoEffect) {
    writeFile(dir_ / "config" / "Tessaly" / "config.ini", "[General]\nAllowMultiInstance=1\nDeviceCount=0\n");
    auto first = startFirst();
    expectSecondStartDefers(*first);
    expectCleanEnd(*first);
    // ...and the saves keep the value.
    EXPECT_NE(readFile(dir_ / "config" / "Tessaly" / "config.ini").find("AllowMultiInstance=1"), std::string::npos);
}

}  // namespace
