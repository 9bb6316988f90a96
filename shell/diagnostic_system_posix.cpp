// The machine's facts for the diagnostic report on Linux: uname and
// os-release, file access, and the uinput node with what decides its access
// (module, udev rule, uaccess ACL, group).
// Must never depend on a toolkit or the device runtime.
#include <grp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "shell/diagnostic_system.h"

namespace tessaly::shell {

namespace {

// The node that uinputState checks for presence, write access, access list, group and owner.
constexpr const char* kUinputNode = "/dev/uinput";
// File name of the udev rule that findRule looks for in each rules folder.
constexpr const char* kPackageRule = "60-tessaly-uinput.rules";

// Takes PRETTY_NAME from /etc/os-release and removes one pair of surrounding double quotes. A
// missing file or key gives an empty string, which operatingSystemText then leaves out.
std::string osReleaseName() {
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        // The size check keeps a value made of a single quote character from being stripped to
        // nothing.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// Gives the parent folder: "/etc/a.conf" gives "/etc", "/a" gives "/", and a name with no slash
// gives ".", the working folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// True for the effective group or any supplementary group. At most 256 supplementary groups are
// read, and a failing getgroups returns -1, so the loop then does not run.
bool inGroup(gid_t group) {
    if (getegid() == group) return true;
    std::array<gid_t, 256> groups{};
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// A gid with no group entry is shown as its number. The fact states whether the group's write bit
// is set and whether this user belongs to the group.
std::string groupFact(const struct stat& node) {
    const group* entry = getgrgid(node.st_gid);
    const std::string name = entry != nullptr ? entry->gr_name : std::to_string(node.st_gid);
    const bool groupWrites = (node.st_mode & S_IWGRP) != 0;
    return "group " + name + (groupWrites ? " may write" : " may not write") +
           (inGroup(node.st_gid) ? ", this user is in it" : ", this user is not in it");
}

// Where the package's rule may lie: the package's place first.
std::string findRule(bool& present) {
    // The first existing rule file is used. When none exists, the package's own folder is still
    // returned, with present set to false, so the report names where the rule is expected.
    for (const char* folder : {"/usr/lib/udev/rules.d/", "/lib/udev/rules.d/", "/etc/udev/rules.d/"}) {
        const std::string path = std::string(folder) + kPackageRule;
        if (access(path.c_str(), F_OK) == 0) {
            present = true;
            return path;
        }
    }
    present = false;
    return std::string("/usr/lib/udev/rules.d/") + kPackageRule;
}

}  // namespace

std::string operatingSystemText() {
    utsname name{};
    // A failed uname leaves the text empty. The os-release name goes before the kernel's name,
    // release and machine, and the result is "unknown" only when both are missing.
    std::string text = uname(&name) == 0 ? std::string(name.sysname) + " " + name.release + " " + name.machine : "";
    const std::string release = osReleaseName();
    if (!release.empty()) text = release + ", " + text;
    return text.empty() ? "unknown" : text;
}

// realpath follows symbolic links to the real file, so "libx.so" linked to "libx.so.1.2" gives
// "1.2". A path that does not resolve, or a real name without ".so.", gives an empty string.
std::string libraryFileVersion(const std::string& path) {
    // A versioned shared object names its version after ".so.".
    std::array<char, PATH_MAX> resolved{};
    if (realpath(path.c_str(), resolved.data()) == nullptr) return {};
    const std::string real = resolved.data();
    const std::size_t so = real.rfind(".so.");
    return so == std::string::npos ? std::string() : real.substr(so + 4);
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
bool fileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A file that does not exist counts as writable when a new entry could be made in its folder,
// which needs both write and search permission there.
bool fileWritable(const std::string& path) {
    if (fileExists(path)) return access(path.c_str(), W_OK) == 0;
    return access(folderOf(path).c_str(), W_OK | X_OK) == 0;
}

DiagnosticUinput uinputState() {
    DiagnosticUinput state;
    state.applies = true;
    struct stat node {};
    state.present = stat(kUinputNode, &node) == 0;
    state.writable = state.present && access(kUinputNode, W_OK) == 0;
    // Either sysfs entry counts as present, which covers both a loaded module and one built into
    // the kernel.
    const bool module = access("/sys/module/uinput", F_OK) == 0 || access("/sys/class/misc/uinput", F_OK) == 0;
    state.facts.push_back(std::string("kernel module: ") + (module ? "loaded or built in" : "not loaded"));
    // The node's details are read only after stat succeeded; otherwise node holds only zeros.
    if (state.present) {
        // A null buffer with size 0 asks only for the attribute's size. A positive size means an
        // access list is attached to the node.
        const bool acl = getxattr(kUinputNode, "system.posix_acl_access", nullptr, 0) > 0;
        state.facts.push_back(std::string("access list (uaccess): ") +
                              (acl ? "present (the active session's user may be granted access)" : "none"));
        state.facts.push_back(groupFact(node));
        state.facts.push_back("owner uid " + std::to_string(node.st_uid) + ", this user uid " +
                              std::to_string(geteuid()));
    }
    state.ruleFile = findRule(state.ruleFilePresent);
    return state;
}

}  // namespace tessaly::shell
