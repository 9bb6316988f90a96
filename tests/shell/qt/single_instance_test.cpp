// Where the single-instance lock lives without XDG_RUNTIME_DIR, as two users:
// another user ("nobody") has planted, in the shared temporary folder, a
// held lock of our name and the folder our checked fallback would take. Our
// start must pass both over (to our cache folder) and take its own lock,
// never defer to theirs. Needs root, to be the second user; skipped otherwise.
#include "shell/qt/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tessaly::device;
using namespace tessaly::shell::qt;

namespace {

namespace fs = std::filesystem;
using tessaly::shell::qt::SingleInstance;

constexpr uid_t kOtherUser = 65534;  // nobody

class TempRoot {
public:
    TempRoot() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("tessaly-instance-" + std::to_string(seed()));
        fs::create_directories(path_);
        fs::permissions(path_, fs::perms::all);
    }
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets or removes an environment variable for the test's scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// The other user's process: plants the folders and holds the locks until
// the pipe closes. Returns once everything is in place.
pid_t plantAsOtherUser(const fs::path& tmp, int& release) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(1);
        ::umask(0);
        // Where our start looks without a runtime folder: Qt's fallback, the
        // bare folder, and our checked fallback's name.
        for (const fs::path& folder : {tmp / "runtime-root", tmp / "Tessaly-0"})
            if (::mkdir(folder.c_str(), 0777) != 0) ::_exit(2);
        for (const fs::path& folder : {tmp, tmp / "runtime-root", tmp / "Tessaly-0"}) {
            const fs::path lock = folder / "Tessaly_SingleInstance_Mutex.lock";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(3);
        }
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        (void)!::read(hold[0], &byte, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    const bool planted = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    release = hold[1];
    if (!planted) {
        ::close(release);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST(SingleInstanceFolder, AnotherUsersFilesInTheSharedTempFolderAreNeverOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    TempRoot root;
    const fs::path tmp = root.path() / "tmp";
    const fs::path home = root.path() / "home";
    fs::create_directories(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);  // like /tmp
    fs::create_directories(home);

    int release = -1;
    const pid_t other = plantAsOtherUser(tmp, release);
    ASSERT_GT(other, 0) << "the other user's files could not be planted";

    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv temp("TMPDIR", tmp.c_str());
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    testing::internal::CaptureStderr();
    const QString folder = SingleInstance::defaultFolder();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder.toStdString(), (home / ".cache" / "Tessaly").string()) << said;
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
    {
        SingleInstance instance(folder);
        EXPECT_EQ(instance.acquire(), SingleInstance::Outcome::Acquired);
        struct stat info {};
        ASSERT_EQ(::lstat(instance.lockPath().toStdString().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
    }
    ::close(release);
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Nobody else in the way: our own closed folder in the shared one.
TEST(SingleInstanceFolder, OwnCheckedFolderInTheSharedTempFolder) {
    TempRoot root;
    const fs::path tmp = root.path() / "tmp";
    fs::create_directories(tmp);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv temp("TMPDIR", tmp.c_str());
    const QString folder = SingleInstance::defaultFolder();
    const fs::path expected = tmp / ("Tessaly-" + std::to_string(::getuid()));
    EXPECT_EQ(folder.toStdString(), expected.string());
    struct stat info {};
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

}  // namespace
