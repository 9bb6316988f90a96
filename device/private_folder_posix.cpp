// The checked per-user folder: see private_folder.h.
#include "device/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessaly::device {

namespace {

// An unset variable reads as an empty string, so callers test for empty and never for null.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

LockPlaces lockPlacesOfThisProcess() {
    // TMPDIR names the shared temporary folder when it is set (absolute).
    std::string temp = environment("TMPDIR");
    // An empty or relative TMPDIR falls back to /tmp; trailing slashes are then trimmed, so
    // "/tmp//" becomes "/tmp" while "/" stays "/".
    if (temp.empty() || temp.front() != '/') temp = "/tmp";
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    return {environment("XDG_RUNTIME_DIR"), temp, environment("XDG_CACHE_HOME"), environment("HOME")};
}

std::string privateFolderProblem(const std::string& path) {
    struct stat info {};
    // lstat, not stat: a symbolic link is examined itself and fails the folder test below instead
    // of being followed.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return path + " cannot be examined (" + std::strerror(errno) + ")";
        // Only a missing path is created, then examined again so the checks below judge what now
        // stands there; the umask can narrow 0700 but never widen it.
        if (::mkdir(path.c_str(), 0700) != 0) return path + " cannot be created (" + std::strerror(errno) + ")";
        if (::lstat(path.c_str(), &info) != 0) return path + " cannot be examined (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    if (info.st_uid != ::getuid()) return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    // Any group or other permission bit fails, so mode 0750 is refused while 0700 passes.
    if ((info.st_mode & 0077) != 0) return path + " is open to other users";
    return {};
}

std::string choosePrivateFolder(const LockPlaces& places, const PrivateFolderUse& use, std::ostream& why) {
    std::string runtimeReason;
    // Each place passed over keeps its reason, so the final line can name all of them.
    if (places.runtimeDir.empty() || places.runtimeDir.front() != '/') {
        runtimeReason =
            places.runtimeDir.empty() ? "XDG_RUNTIME_DIR is not set" : "XDG_RUNTIME_DIR is not an absolute path";
    } else {
        const std::string folder = places.runtimeDir + "/" + use.name;
        runtimeReason = privateFolderProblem(folder);
        if (runtimeReason.empty()) return folder;
    }
    // The uid keeps users apart: name "locks" for uid 1000 under /tmp gives /tmp/locks-1000.
    const std::string shared = places.sharedTemp + "/" + use.name + "-" + std::to_string(::getuid());
    const std::string sharedReason = privateFolderProblem(shared);
    if (sharedReason.empty()) return shared;

    // Relative values are invalid and ignored, as the XDG rules ask.
    std::string cache;
    // XDG_CACHE_HOME wins; HOME is used only when that is unset or relative.
    if (!places.cacheHome.empty() && places.cacheHome.front() == '/')
        cache = places.cacheHome;
    else if (!places.home.empty() && places.home.front() == '/')
        cache = places.home + "/.cache";
    std::string cacheReason = "no cache folder (XDG_CACHE_HOME and HOME are not set)";
    if (!cache.empty()) {
        ::mkdir(cache.c_str(), 0700);  // the usual ~/.cache may not exist yet; a failure shows below
        cache += "/" + use.name;
        cacheReason = privateFolderProblem(cache);
        if (cacheReason.empty()) {
            why << use.speaker << ": " << use.what << " are kept in " << cache << ", since " << runtimeReason << " and "
                << sharedReason << "\n";
            return cache;
        }
    }
    // Reached when no cache folder could be named or when it failed its checks.
    why << use.speaker << ": no folder for " << use.what << ", so " << use.consequence << ": " << runtimeReason << ", "
        << sharedReason << " and " << cacheReason << "\n";
    return {};
}

}  // namespace tessaly::device
