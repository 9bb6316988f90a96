// Serial ports on Linux: the tty class of sysfs lists the ports that have a
// device behind them (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, ...); any
// terminal device node (a pseudo-terminal too) counts as an existing port.
// Must never depend on the window or the devices.
#include "shell/ports_posix.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cwctype>

#include "device/serial_port.h"
#include "settings/wide_text.h"

namespace {

// Major numbers of the Unix98 pseudo-terminal slaves (/dev/pts/N), which
// have no sysfs entry.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

class SysfsPortSource final : public PortSource {
public:
    SysfsPortSource(std::string sysRoot, std::string devDir)
        : sysRoot_(std::move(sysRoot)), devDir_(std::move(devDir)) {}

    std::vector<std::wstring> listPorts() override {
        std::vector<std::wstring> ports;
        const std::string classDir = sysRoot_ + "/class/tty";
        DIR* dir = opendir(classDir.c_str());
        if (dir == nullptr) return ports;
        while (const dirent* item = readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            const std::string deviceLink = classDir + "/" + name + "/device";
            struct stat info {};
            if (lstat(deviceLink.c_str(), &info) != 0) continue;
            // Every PC kernel offers ttyS0..ttyS31 on the placeholder
            // serial8250 platform device whether a UART exists or not.
            if (name.compare(0, 4, "ttyS") == 0 && baseName(resolved(deviceLink)) == "serial8250") continue;
            ports.push_back(fromUtf8(devDir_ + "/" + name));
        }
        closedir(dir);
        std::sort(ports.begin(), ports.end(), naturalLess);
        return ports;
    }

    bool portPresent(const std::wstring& name) override {
        const std::string path = serialDevicePath(name, devDir_);
        if (path.empty() || path.front() != '/') return false;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
        const unsigned major = ::major(info.st_rdev);
        const unsigned minor = ::minor(info.st_rdev);
        if (major >= kPtySlaveMajorFirst && major <= kPtySlaveMajorLast) return true;
        const std::string subsystem = sysRoot_ + "/dev/char/" + std::to_string(major) + ":" +
                                      std::to_string(minor) + "/subsystem";
        return baseName(resolved(subsystem)) == "tty";
    }

private:
    std::string sysRoot_;
    std::string devDir_;
};

}  // namespace

bool naturalLess(const std::wstring& a, const std::wstring& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= L'0' && a[i] <= L'9';
        const bool digitB = b[j] >= L'0' && b[j] <= L'9';
        if (digitA && digitB) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && a[endA] >= L'0' && a[endA] <= L'9') ++endA;
            while (endB < b.size() && b[endB] >= L'0' && b[endB] <= L'9') ++endB;
            std::size_t startA = i;
            std::size_t startB = j;
            while (startA + 1 < endA && a[startA] == L'0') ++startA;
            while (startB + 1 < endB && b[startB] == L'0') ++startB;
            const std::size_t lengthA = endA - startA;
            const std::size_t lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB;
            const int order = a.compare(startA, lengthA, b, startB, lengthB);
            if (order != 0) return order < 0;
            if (endA - i != endB - j) return endA - i < endB - j;  // fewer leading zeros first
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::unique_ptr<PortSource> makeSysfsPortSource(std::string sysRoot, std::string devDir) {
    return std::make_unique<SysfsPortSource>(std::move(sysRoot), std::move(devDir));
}

std::unique_ptr<PortSource> makeSystemPortSource() { return makeSysfsPortSource("/sys", "/dev"); }
