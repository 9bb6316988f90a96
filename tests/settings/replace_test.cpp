// A save never leaves a truncated or half-written settings file: failures of
// every kind keep the old file and leave no temporary file behind, and a
// reader running beside the writer only ever sees whole files.
#include "settings/file_replace.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/wide_text.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tessaly::settings;

namespace {

using namespace settings_test;

// Gathers the entry names of the folder, sorted so they can be compared with an exact list no
// matter what order the directory yields them in. Any temporary file a save leaves behind shows up
// as an extra name.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The old contents use CRLF line ends and hold a comment line, so the byte-for-byte checks also
// prove that a failed write keeps those exactly. A successful edit keeps them too, as the
// symbolic-link test expects.
const std::string kOld = "[General]\r\nVersion=0.9\r\n; keep this comment\r\n";

// Lowers the file-size limit for this process, so the next large write fails
// with EFBIG the way a full disk would; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    // The old limit is read first so the destructor can restore it. SIGXFSZ is ignored before the
    // limit drops, because under POSIX its default action ends the process; ignored, the oversized
    // write returns EFBIG instead. Only the soft limit (rlim_cur) is lowered, so the hard limit
    // still allows raising it back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the previous handler at the end of scope, so writes after the block,
    // and later tests, are not cut short.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    // Whatever std::signal returned for SIGXFSZ, put back by the destructor.
    void (*oldHandler_)(int);
};

// Both the low-level replaceFile and the profile writer must report failure when the write hits
// the size limit. Afterwards the file must still hold kOld and the folder must hold only
// config.ini, so the temporary file is gone too.
TEST(AtomicReplace, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    // 4096 bytes against a 1024-byte limit, so the write crosses the limit partway through.
    const std::string large(4096, 'x');
    {
        // The limit lives only in this block, so the checks below run with the process's normal
        // limit.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(replaceFile(file.string(), large));
        EXPECT_FALSE(writePrivateProfileString(L"General", L"Big", fromUtf8(large).c_str(), fromUtf8(file.string())));
    }
    EXPECT_EQ(readBytes(file), kOld);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.ini"});
}

// Goes through the full saveSettings path. XDG_CONFIG_HOME points into the temporary folder, so
// the file lands in Tessaly/config.ini there. The first save of three devices must land, which
// loadDeviceCount confirms; the much larger second save must fail and leave those exact bytes in
// place.
TEST(AtomicReplace, FailedSettingsSaveKeepsTheWholeOldFile) {
    TempFolder folder;
    ScopedEnvironment xdg("XDG_CONFIG_HOME", folder.path().string());
    const fs::path file = folder.path() / "Tessaly" / "config.ini";
    saveSettings(std::vector<DeviceSettings>(3), WindowRect{1, 2, 481, 592});
    const std::string before = readBytes(file);
    ASSERT_EQ(loadDeviceCount(), 3);

    std::vector<DeviceSettings> many(40);
    // 40 names of 200 characters each is at least 8000 characters, far more than the 100 bytes of
    // room the limit below allows.
    for (auto& d : many) d.Name = std::wstring(200, L'长');
    {
        // Room for a file up to 100 bytes larger than the saved one, enough for the old size but
        // not for the new contents.
        FileSizeLimit limit(before.size() + 100);
        saveSettings(many, WindowRect{0, 0, 480, 590});
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"config.ini"});
}

// A save killed before its rename leaves its temporary file; the clean-up at
// start removes those of processes that are gone, and only those.
TEST(AtomicReplace, TemporariesOfEndedSavesAreRemoved) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    // The child exits at once, which yields the pid of a process known to have ended.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string endedName = "config.ini.tmp-" + std::to_string(ended) + "-0";
    // The parent of the test process is still running, so a temporary carrying its pid must
    // survive the clean-up.
    const std::string runningName = "config.ini.tmp-" + std::to_string(::getppid()) + "-3";
    // There are four leftovers: one from the ended pid, one from a live pid, one whose pid part is
    // not a number, and one for a different base file. Only the first may be removed.
    for (const std::string& name : {endedName, runningName, std::string("config.ini.tmp-x-1"),
                                    std::string("other.ini.tmp-") + std::to_string(ended) + "-0"})
        writeBytes(folder.path() / name, "half a file");

    removeStaleTemporaries(file.string());
    EXPECT_EQ(readBytes(file), kOld);
    std::vector<std::string> expected{"config.ini", runningName, "config.ini.tmp-x-1",
                                      "other.ini.tmp-" + std::to_string(ended) + "-0"};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names = namesIn(folder.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

// When the folder is absent, the replace must fail without creating the folder or any file, so the
// temporary folder stays empty.
TEST(AtomicReplace, MissingFolderFailsAndCreatesNothing) {
    TempFolder folder;
    EXPECT_FALSE(replaceFile((folder.path() / "absent" / "config.ini").string(), "x"));
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// Root is skipped because permission bits do not stop it. With the owner only allowed to read, the
// edit must fail and the file must stay unchanged.
TEST(AtomicReplace, ReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(writePrivateProfileString(L"General", L"Version", L"1.0", fromUtf8(file.string())));
    EXPECT_EQ(readBytes(file), kOld);
}

// With the folder read-only, no temporary can be made beside the file. The edit must fail, and the
// existing file and the listing must be untouched.
TEST(AtomicReplace, ReadOnlyFolderFailsWithoutHarmingTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(writePrivateProfileString(L"General", L"Version", L"1.0", fromUtf8(file.string())));
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(readBytes(file), kOld);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.ini"});
}

// With a write-only file, reading yields the default value. The edit must also fail, since the
// file's other keys could not be carried into a new copy.
TEST(AtomicReplace, UnreadableFileIsNotOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    fs::permissions(file, fs::perms::owner_write);
    EXPECT_EQ(getPrivateProfileString(L"General", L"Version", L"dflt", 16, fromUtf8(file.string())), L"dflt");
    EXPECT_FALSE(writePrivateProfileString(L"General", L"Version", L"1.0", fromUtf8(file.string())));
    // Read permission comes back only so the test itself can check the bytes.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(file), kOld);
}

// Mode 0640 must survive an edit that writes a new file in place of the old one.
TEST(AtomicReplace, PermissionsAreKept) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    writeBytes(file, kOld);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writePrivateProfileString(L"General", L"Version", L"1.0", fromUtf8(file.string())));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The write goes through config.ini, a link to real/settings.ini. The link must still be a link
// afterwards, and the target must hold the changed value with its CRLFs and comment kept.
TEST(AtomicReplace, SymbolicLinkIsFollowed) {
    TempFolder folder;
    fs::create_directories(folder.path() / "real");
    const fs::path target = folder.path() / "real" / "settings.ini";
    const fs::path link = folder.path() / "config.ini";
    writeBytes(target, kOld);
    fs::create_symlink(target, link);
    ASSERT_TRUE(writePrivateProfileString(L"General", L"Version", L"1.0", fromUtf8(link.string())));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(target), "[General]\r\nVersion=1.0\r\n; keep this comment\r\n");
}

// A second thread reads the file in a loop while the main thread rewrites the first key 300 times.
// Every whole file starts with the first key and ends with last=end. Anything else counts as torn,
// including an empty read of a missing file.
TEST(AtomicReplace, ConcurrentReaderOnlySeesWholeFiles) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = fromUtf8(file.string());
    ASSERT_TRUE(writePrivateProfileString(L"A", L"first", L"1", path));
    ASSERT_TRUE(writePrivateProfileString(L"A", L"last", L"end", path));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string bytes = readBytes(file);
            // A missing file reads as empty and fails starts_with, so the path must never be
            // absent during a replace.
            if (!bytes.starts_with("[A]\r\nfirst=") || !bytes.ends_with("last=end\r\n")) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(writePrivateProfileString(L"A", L"first", std::to_wstring(i).c_str(), path));
    }
    done = true;
    reader.join();
    // The read count in the message shows how many reads the result rests on.
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

}  // namespace
