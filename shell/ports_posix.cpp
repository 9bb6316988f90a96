// Serial ports on Linux: the tty class of sysfs lists the ports that have a
// device behind them (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, ...), and udev's
// /dev/serial/by-id links name the USB ones in a way that survives a replug;
// any terminal device node (a pseudo-terminal too) counts as an existing
// port. Must never depend on the window or the devices.
#include "shell/ports_posix.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <utility>

#include "device/serial_port.h"
#include "text/wide_text.h"

namespace tessaly::shell {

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

// A /dev/serial/by-id link and the node it points to, lexically resolved
// (udev writes "../../ttyUSB0"; the node may be gone while the link stays).
struct ByIdLink {
    std::string name;
    std::string target;
};

class SysfsPortSource final : public PortSource {
public:
    SysfsPortSource(std::string sysRoot, std::string devDir)
        : sysRoot_(std::move(sysRoot)), devDir_(std::move(devDir)) {}

    // The kernel names first, then the by-id names of the same ports.
    std::vector<std::wstring> listPorts() override {
        const std::vector<std::string> kernel = kernelPorts();
        std::vector<std::wstring> ports;
        for (const std::string& name : kernel) ports.push_back(fromUtf8(devDir_ + "/" + name));
        std::sort(ports.begin(), ports.end(), naturalLess);
        std::vector<std::wstring> stable;
        for (const ByIdLink& link : byIdLinks())
            if (std::any_of(kernel.begin(), kernel.end(),
                            [&](const std::string& name) { return link.target == node(name); }))
                stable.push_back(fromUtf8(byIdDir() + "/" + link.name));
        std::sort(stable.begin(), stable.end(), naturalLess);
        ports.insert(ports.end(), stable.begin(), stable.end());
        return ports;
    }

    // Every kernel-named port; the adapter's identity is the by-id name of
    // its USB device's port. udev keeps one by-id link per name, pointing to
    // the newest of two adapters that share a serial number, so the name is
    // given to every port whose USB device reads alike in sysfs (vendor,
    // product, serial number, interface): such adapters are then seen as
    // one identity on two ports, which nobody follows.
    std::vector<PortIdentity> portIdentities() override {
        const std::vector<ByIdLink> links = byIdLinks();
        std::vector<std::pair<std::string, std::string>> keyed;  // kernel name, adapter key
        for (const std::string& name : kernelPorts()) keyed.emplace_back(name, adapterKey(name));
        const auto linkNameOf = [&](const std::string& key) -> std::wstring {
            if (key.empty()) return {};
            for (const ByIdLink& link : links)
                for (const auto& [name, otherKey] : keyed)
                    if (otherKey == key && link.target == node(name)) return fromUtf8(link.name);
            return {};
        };
        std::vector<PortIdentity> identities;
        for (const auto& [name, key] : keyed)
            identities.push_back(PortIdentity{fromUtf8(devDir_ + "/" + name), linkNameOf(key)});
        std::sort(identities.begin(), identities.end(),
                  [](const PortIdentity& a, const PortIdentity& b) { return naturalLess(a.port, b.port); });
        return identities;
    }

    bool portPresent(const std::wstring& name) override {
        const std::string path = device::serialDevicePath(name, devDir_);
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
    std::string byIdDir() const { return devDir_ + "/serial/by-id"; }
    // A kernel name's device node as a by-id link's resolved target reads.
    std::string node(const std::string& name) const {
        return (std::filesystem::path(devDir_) / name).lexically_normal().string();
    }

    // The names under <sysRoot>/class/tty that are serial ports.
    std::vector<std::string> kernelPorts() const {
        std::vector<std::string> names;
        const std::string classDir = sysRoot_ + "/class/tty";
        DIR* dir = opendir(classDir.c_str());
        if (dir == nullptr) return names;
        while (const dirent* item = readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            const std::string deviceLink = classDir + "/" + name + "/device";
            struct stat info {};
            if (lstat(deviceLink.c_str(), &info) != 0) continue;
            // Every PC kernel offers ttyS0..ttyS31 on the placeholder
            // serial8250 platform device whether a UART exists or not.
            if (name.compare(0, 4, "ttyS") == 0 && baseName(resolved(deviceLink)) == "serial8250") continue;
            names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    // The links udev keeps under <devDir>/serial/by-id, in natural order
    // (the first of two pointing to one port names it).
    std::vector<ByIdLink> byIdLinks() const {
        std::vector<ByIdLink> links;
        const std::filesystem::path folder = byIdDir();
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            std::error_code linkError;
            const std::filesystem::path target = std::filesystem::read_symlink(item.path(), linkError);
            if (linkError) continue;
            const std::filesystem::path node = target.is_absolute() ? target : folder / target;
            links.push_back(ByIdLink{item.path().filename().string(), node.lexically_normal().string()});
        }
        std::sort(links.begin(), links.end(),
                  [](const ByIdLink& a, const ByIdLink& b) { return naturalLess(fromUtf8(a.name), fromUtf8(b.name)); });
        return links;
    }

    // What sysfs tells of the USB device a tty hangs off (the first folder
    // above its device with an idVendor file): "vendor:product:serial" with
    // the interface and port numbers, or empty when it has no serial number.
    std::string adapterKey(const std::string& name) const {
        const std::string top = resolved(sysRoot_);
        const std::filesystem::path device = resolved(sysRoot_ + "/class/tty/" + name + "/device");
        if (top.empty() || device.empty()) return {};
        std::filesystem::path below;  // the folder just under the USB device: its interface
        for (std::filesystem::path folder = device; folder.string().size() > top.size() && folder.has_relative_path();
             below = folder, folder = folder.parent_path()) {
            std::error_code error;
            if (!std::filesystem::exists(folder / "idVendor", error)) continue;
            const std::string serial = firstLine(folder / "serial");
            if (serial.empty()) return {};
            const std::string interfaceNumber = below.empty() ? std::string() : firstLine(below / "bInterfaceNumber");
            return firstLine(folder / "idVendor") + ":" + firstLine(folder / "idProduct") + ":" + serial + ":" +
                   interfaceNumber + ":" + firstLine(device / "port_number");
        }
        return {};
    }

    static std::string firstLine(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }

    std::string sysRoot_;
    std::string devDir_;
};

}  // namespace

std::unique_ptr<PortSource> makeSysfsPortSource(std::string sysRoot, std::string devDir) {
    return std::make_unique<SysfsPortSource>(std::move(sysRoot), std::move(devDir));
}

std::unique_ptr<PortSource> makeSystemPortSource() { return makeSysfsPortSource("/sys", "/dev"); }

}  // namespace tessaly::shell
