// Serial ports on Windows: the port list is the registry's SERIALCOMM map
// (one value per present port, its data the port name), in natural order; a
// port missing from it still exists when a present COM-port device interface
// carries its name in its friendly name (SetupAPI), whose device instance id
// also tells the USB adapter behind the port. Must never depend on the window
// or the devices.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/port_names.h"
#include "shell/port_source.h"

namespace tessaly::shell {

namespace {

// The COM-port device interface class, {86E0D1E0-8089-11D0-9CE4-08003E301F73}.
// Declared here so that no driver-kit header is needed.
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// The setup class of serial and parallel ports, {4D36E978-E325-11CE-BFC1-08002BE10318}.
// Every serial-port driver installs its ports in it, while only some (the
// in-box USB CDC and serial enumerator ones, not every adapter maker's)
// register the COM-port interface above.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

constexpr DWORD kValueNameChars = 256;
constexpr DWORD kValueDataBytes = 256;
constexpr DWORD kFriendlyNameBytes = 512;
// A device instance id is at most 200 characters with its end (MAX_DEVICE_ID_LEN).
constexpr DWORD kInstanceIdChars = 200;

std::vector<std::wstring> registryPorts() {
    std::vector<std::wstring> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    wchar_t name[kValueNameChars];
    // One wide character more than the data can fill, so the text always ends.
    wchar_t data[kValueDataBytes / sizeof(wchar_t) + 1];
    for (DWORD index = 0;; ++index) {
        // Both sizes are in-out: set afresh before every call.
        DWORD nameChars = kValueNameChars;
        DWORD dataBytes = kValueDataBytes;
        std::fill(std::begin(data), std::end(data), L'\0');
        if (::RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                            &dataBytes) != ERROR_SUCCESS)
            break;
        ports.emplace_back(data);
    }
    ::RegCloseKey(key);
    return ports;
}

// The device instance id, "" when it does not come (no identity then).
std::wstring instanceIdOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    wchar_t instance[kInstanceIdChars + 1] = {};
    if (!::SetupDiGetDeviceInstanceIdW(list, &device, instance, kInstanceIdChars, nullptr)) return {};
    return instance;
}

// The port name in a Ports-class device's hardware key ("COM7", "LPT1"):
// what the driver opens, right even when the friendly name is out of date.
std::wstring portNameValueOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[kValueDataBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    DWORD size = kValueDataBytes;
    const bool read =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    ::RegCloseKey(key);
    return read ? std::wstring(name) : std::wstring();
}

// Every present device of the Ports class that is a COM port, with the
// adapter its instance id tells.
std::vector<PortIdentity> portsClassIdentities() {
    std::vector<PortIdentity> identities;
    HDEVINFO list = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (list == INVALID_HANDLE_VALUE) return identities;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list, index, &device); ++index)
        if (std::optional<PortIdentity> identity =
                portsClassIdentity(portNameValueOf(list, device), instanceIdOf(list, device)))
            identities.push_back(std::move(*identity));
    ::SetupDiDestroyDeviceInfoList(list);
    return identities;
}

// Calls `visit` with the friendly name and the device instance id of every
// present COM-port interface, until it answers true.
template <typename Visit>
void forEachComPort(Visit visit) {
    HDEVINFO list = ::SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return;
    bool done = false;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD index = 0; !done && ::SetupDiEnumDeviceInterfaces(list, nullptr, &kComPortInterface, index, &item);
         ++index) {
        DWORD detailSize = 0;
        ::SetupDiGetDeviceInterfaceDetailW(list, &item, nullptr, 0, &detailSize, nullptr);
        if (detailSize == 0) continue;
        std::vector<BYTE> detailBuffer(detailSize);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailW(list, &item, detail, detailSize, nullptr, &device)) continue;
        wchar_t friendly[kFriendlyNameBytes / sizeof(wchar_t) + 1] = {};
        if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE*>(friendly), kFriendlyNameBytes, nullptr))
            continue;
        // An id that does not come is no identity: the port still counts.
        done = visit(std::wstring_view(friendly), std::wstring_view(instanceIdOf(list, device)));
    }
    ::SetupDiDestroyDeviceInfoList(list);
}

// Whether a present COM-port interface's friendly name names this port.
bool friendlyNameNames(const std::wstring& port) {
    bool found = false;
    forEachComPort([&](std::wstring_view friendly, std::wstring_view) {
        const std::optional<std::wstring> named = portFromFriendlyName(friendly);
        found = named && *named == port;
        return found;
    });
    return found;
}

class WindowsPortSource final : public PortSource {
public:
    std::vector<std::wstring> listPorts() override {
        std::vector<std::wstring> ports = registryPorts();
        // The registry lists ports in no useful order; COM2 before COM10 reads best.
        std::stable_sort(ports.begin(), ports.end(), naturalLess);
        return ports;
    }
    bool portPresent(const std::wstring& name) override { return friendlyNameNames(name); }
    // The COM ports SetupAPI knows, each with the identity its instance id
    // gives (USB ones with a serial number): the Ports class first, then
    // COM-port interfaces of other classes (a modem's); ports only the
    // registry lists are left out, their adapters unknown.
    std::vector<PortIdentity> portIdentities() override {
        std::vector<PortIdentity> interfaces;
        forEachComPort([&](std::wstring_view friendly, std::wstring_view instance) {
            if (std::optional<PortIdentity> identity = comPortIdentity(friendly, instance))
                interfaces.push_back(std::move(*identity));
            return false;
        });
        return withPortsOf(portsClassIdentities(), interfaces);
    }
};

}  // namespace

std::unique_ptr<PortSource> makeSystemPortSource() { return std::make_unique<WindowsPortSource>(); }

}  // namespace tessaly::shell
