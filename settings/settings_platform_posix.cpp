// Linux locations for the settings file: the XDG configuration folder and the
// program's folder from /proc/self/exe. Never depends on the INI format.
#include "settings/settings_platform.h"

#include "settings/wide_text.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty() && home.front() == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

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
    std::filesystem::create_directories(folder, ignored);
    return fromUtf8(folder);
}

std::wstring programFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return fromUtf8(path.substr(0, slash + 1));
}
