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
#include "text/wide_text.h"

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
        const std::string subsystem =
            sysRoot_ + "/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem";
        return baseName(resolved(subsystem)) == "tty";
    }

private:
    std::string sysRoot_;
    std::string devDir_;
};

}  // namespace

std::unique_ptr<PortSource> makeSysfsPortSource(std::string sysRoot, std::string devDir) {
    return std::make_unique<SysfsPortSource>(std::move(sysRoot), std::move(devDir));
}

std::unique_ptr<PortSource> makeSystemPortSource() { return makeSysfsPortSource("/sys", "/dev"); }
