// Linux locations for the settings file: the XDG configuration folder and the
// program's folder from /proc/self/exe. Never depends on the INI format.
#include "settings/settings_platform.h"

#include "settings/file_replace.h"
#include "text/wide_text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaly::settings {

namespace {

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// HOME is used only when it is an absolute path; otherwise the home folder comes from the password
// entry of the real user id. If sysconf gives no size, the buffer is 16384 bytes. The result is
// empty when neither source gives an absolute path.
std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty() && home.front() == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

// loadDeviceSettings reads SerialPort with this limit plus one as its buffer size.
const std::size_t kSerialPortReadLimit = 255;

std::wstring userSettingsFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules ask.
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = (base == "/" ? std::string() : base) + "/Tessaly/";
    std::error_code ignored;
    // A failure to create the folder is ignored, and the path is returned anyway.
    std::filesystem::create_directories(folder, ignored);
    return fromUtf8(folder);
}

std::wstring programFolder() {
    std::vector<char> buffer(4096);
    // readlink adds no terminator and signals a cut by filling the whole buffer, so a length of
    // 4096 is treated as not found.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // The result keeps its trailing slash: "/opt/t/bin/prog" gives "/opt/t/bin/".
    return fromUtf8(path.substr(0, slash + 1));
}

void prepareSettingsFileOn(const std::wstring& path) {
    const std::filesystem::path file(toUtf8(path));
    removeStaleTemporaries(file.string());
    std::error_code error;
    std::string contents;
    const FileReadResult read = readWholeFile(file.string(), contents);
    // Only an Unreadable result or a file that begins with the UTF-16BE mark goes on to be moved
    // aside; any other result returns here.
    const bool foreign = read == FileReadResult::Read && contents.starts_with("\xFE\xFF");  // UTF-16BE: not read
    if (read != FileReadResult::Unreadable && !foreign) return;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The stamp is the local date and time as year, month, day, then a dash, then hour, minute and
    // second.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::filesystem::path aside = file.string() + ".bad-" + stamp;
    // The error_code form of rename throws no exception; when it fails, the file stays in place
    // and the line says the settings will not be saved.
    std::filesystem::rename(file, aside, error);
    if (error)
        std::fprintf(stderr, "tessaly: 设置文件 %s 无法读取，也无法移走 (%s)；设置将不会被保存。\n", file.c_str(),
                     error.message().c_str());
    else
        std::fprintf(stderr, "tessaly: 设置文件 %s 无法读取，已移至 %s，将使用新的设置文件。\n", file.c_str(),
                     aside.c_str());
    std::fflush(stderr);
}

}  // namespace tessaly::settings
