// POSIX whole-file read and write-to-temporary-then-rename replacement. Never
// depends on the INI format or the settings keys.
#include "settings/file_replace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tessaly::settings {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded (a late write error
    // may only show up here).
    bool close() {
        if (fd_ < 0) return true;
        const int result = ::close(release());
        return result == 0 || errno == EINTR;
    }
    void reset() {
        if (fd_ >= 0) ::close(release());
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The file a write must replace: the target of a symbolic link, otherwise path.
std::string replacementTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

}  // namespace

FileReadResult readWholeFile(const std::string& path, std::string& contents) {
    contents.clear();
    // Without O_NONBLOCK the open of a FIFO waits for a writer for ever (and
    // a read of a terminal or socket for input): only a regular file is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        return (errno == ENOENT || errno == ENOTDIR) ? FileReadResult::Absent : FileReadResult::Unreadable;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxProfileFileSize) {
        return FileReadResult::Unreadable;
    }
    contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            contents.clear();
            return FileReadResult::Unreadable;
        }
        if (got == 0) break;
        if (contents.size() + static_cast<std::size_t>(got) > kMaxProfileFileSize) {
            contents.clear();
            return FileReadResult::Unreadable;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return FileReadResult::Read;
}

bool replaceFile(const std::string& path, std::string_view contents) {
    const std::string target = replacementTarget(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A file the user made read-only stays as it is, as the system's own
    // profile functions would leave it.
    if (exists && ::access(target.c_str(), W_OK) != 0) return false;

    // A name of our own rather than mkstemp, so a new file gets the usual
    // 0666-minus-umask permissions instead of 0600.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        file = FileDescriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file && errno != EEXIST) return false;
    }
    if (!file) return false;

    bool ok = true;
    if (exists) ok = ::fchmod(file.get(), existing.st_mode & 07777) == 0;
    ok = ok && writeAll(file.get(), contents);
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int reason = errno;  // the caller reports it
        ::unlink(temporary.c_str());
        errno = reason;
    }
    // The folder is not synced: after a power loss the name may still show the
    // old file, which is whole, and that costs a second disk flush per save.
    return ok;
}

void removeStaleTemporaries(const std::string& path) {
    const std::string target = replacementTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos) continue;
        pid_t pid = 0;
        bool digits = true;
        for (const char c : rest.substr(0, dash)) {
            if (c < '0' || c > '9' || pid > 4194304) {
                digits = false;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid == ::getpid()) continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace tessaly::settings
