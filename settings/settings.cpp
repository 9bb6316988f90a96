// The settings file's sections and keys and the save algorithm, on top of the
// private-profile functions. Portable: never depends on a window toolkit or on
// platform calls other than through profile.h and settings_platform.h.
#include "settings/settings.h"

#include "settings/profile.h"
#include "settings/settings_platform.h"
#include "text/wide_text.h"

#include <climits>
#include <cstdio>

namespace tessaly::settings {

namespace {

// kGeneral holds Version, AllowMultiInstance and DeviceCount; kWindow holds the four geometry keys
// that saveWindowRect writes and loadWindowGeometry reads.
constexpr const wchar_t* kGeneral = L"General";
constexpr const wchar_t* kWindow = L"Window";

// Read limits in characters; a longer value is cut to them.
constexpr std::size_t kNameReadLimit = 255;
// Each read passes its limit plus one as the buffer size, because getPrivateProfileString keeps
// one slot for the terminator: a limit of 255 gives a 256-character buffer and at most 255
// characters back.
constexpr std::size_t kAddressListReadLimit = 4095;
// A buffer of 8 returns at most 7 characters; saveSettings only asks whether AllowMultiInstance
// has any value, so cutting a longer one changes nothing.
constexpr std::size_t kAllowMultiInstanceBuffer = 8;
// A buffer of two returns at most one character, which is enough to tell a present Name from an
// empty or missing one.
constexpr std::size_t kNameProbeBuffer = 2;
// Device sections from 0 to 99 are looked for when the old ones are removed.
constexpr int kDeviceSectionProbeCount = 100;

// These are the smallest size the configuration window gets, and also the defaults when Width or
// Height is missing, matching WindowGeometry's own defaults.
constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 590;
// INT_MIN marks a coordinate that was not stored, so a stored value equal to INT_MIN is treated
// like a missing one.
constexpr int kAbsentPosition = INT_MIN;

// Index 3 gives the section name Device3.
std::wstring deviceSection(int index) { return L"Device" + std::to_wstring(index); }

// This is the single listener set by setSettingsSaveListener; when it is empty nobody is told, but
// the standard-error line is still printed.
std::function<void(bool)> saveListener;

// One save, from its start to the end of its file replacement: declared before
// the save's ProfileBatch, so that it ends after the batch has written. The
// failures the profile functions report meanwhile make one line and one
// answer to the listener for the outermost save.
class SaveScope {
public:
    // depth_ counts nested saves, such as saveSettings calling saveWindowRect, deleteDeviceSection
    // and saveDeviceSettings. Only the outermost scope, where depth goes from 0 to 1, resets
    // failed_ and installs the observer, so inner saves share the outer save's state.
    SaveScope() {
        if (depth_++ > 0) return;
        failed_ = false;
        // The observer is called for each failed profile write. failed_ lets only the first
        // failure of the outermost save print, so a save in which twenty keys fail prints one
        // line.
        setProfileWriteFailureObserver([](const std::wstring& path, const std::string& reason) {
            if (failed_) return;
            failed_ = true;
            // The line names the file and the system's reason, and it is flushed at once, whether
            // a listener is set or not.
            std::fprintf(stderr, "tessaly: 设置未能保存到 %s (%s)\n", toUtf8(path).c_str(), reason.c_str());
            std::fflush(stderr);
        });
    }
    // Only the end of the outermost scope, when depth returns to 0, removes the observer and tells
    // the listener. The listener gets true only when no write failed anywhere in the save, nested
    // saves included.
    ~SaveScope() {
        if (--depth_ > 0) return;
        setProfileWriteFailureObserver(nullptr);
        if (saveListener) saveListener(!failed_);
    }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

private:
    // Both are static, so they are shared by every SaveScope in the process; this is what lets a
    // nested scope see the outer save's state, and why settings.h limits calls to one thread.
    static inline int depth_ = 0;
    static inline bool failed_ = false;
};

// The value is a long long so that a width computed from right - left and a size_t DeviceCount
// fit. The write's result is dropped; a failure reaches the save's observer instead.
void writeInt(const wchar_t* section, const wchar_t* key, long long value, const std::wstring& path) {
    writePrivateProfileString(section, key, std::to_wstring(value).c_str(), path);
}

}  // namespace

// The per-user folder is used when the platform names one, and otherwise the config.ini beside the
// program, so in that case both paths are the same file. The path is recomputed on every call, and
// userSettingsFolder may create the folder as it goes.
std::wstring settingsPath() {
    const std::wstring folder = userSettingsFolder();
    if (!folder.empty()) return folder + L"config.ini";
    return programConfigPath();
}

std::wstring programConfigPath() { return programFolder() + L"config.ini"; }

// Each read passes the key's default, so a missing key, section or file leaves that key's default
// in settings.
bool loadDeviceSettings(int index, DeviceSettings& settings) {
    const std::wstring path = settingsPath();
    const std::wstring section = deviceSection(index);
    const wchar_t* s = section.c_str();
    // Read the file once for all keys rather than once per key.
    ProfileBatch batch(path);
    const DeviceSettings defaults;
    settings.Name = getPrivateProfileString(s, L"Name", defaults.Name.c_str(), kNameReadLimit + 1, path);
    const int connection = getPrivateProfileInt(s, L"ConnectionType", defaults.ConnectionType, path);
    // Any stored value other than CONNECTION_SERIAL becomes CONNECTION_UDP, so the loaded
    // ConnectionType is always one of the two.
    settings.ConnectionType = connection != CONNECTION_SERIAL ? CONNECTION_UDP : CONNECTION_SERIAL;
    settings.SerialPort =
        getPrivateProfileString(s, L"SerialPort", defaults.SerialPort.c_str(), kSerialPortReadLimit + 1, path);
    settings.BaudRate = getPrivateProfileInt(s, L"BaudRate", defaults.BaudRate, path);
    settings.UdpPort = getPrivateProfileInt(s, L"UdpPort", defaults.UdpPort, path);
    settings.JoystickId =
        static_cast<unsigned>(getPrivateProfileInt(s, L"JoystickId", static_cast<int>(defaults.JoystickId), path));
    settings.InvertXAxis = getPrivateProfileInt(s, L"InvertXAxis", defaults.InvertXAxis ? 1 : 0, path) != 0;
    settings.InvertYAxis = getPrivateProfileInt(s, L"InvertYAxis", defaults.InvertYAxis ? 1 : 0, path) != 0;
    // These three keys default to empty rather than to a DeviceSettings default. This matches
    // saveDeviceSettings, which writes them only when they are non-empty. UdpAllowedSenders gets
    // the larger 4095-character limit.
    settings.UdpBindAddress = getPrivateProfileString(s, L"UdpBindAddress", L"", kNameReadLimit + 1, path);
    settings.UdpAllowedSenders = getPrivateProfileString(s, L"UdpAllowedSenders", L"", kAddressListReadLimit + 1, path);
    // The read values are clamped as well, so a hand-edited file still yields values inside each
    // range.
    settings.DeadZoneX = clampedDeadZone(getPrivateProfileInt(s, L"DeadZoneX", defaults.DeadZoneX, path));
    settings.DeadZoneY = clampedDeadZone(getPrivateProfileInt(s, L"DeadZoneY", defaults.DeadZoneY, path));
    settings.CenterX = clampedCenterTrim(getPrivateProfileInt(s, L"CenterX", defaults.CenterX, path));
    settings.CenterY = clampedCenterTrim(getPrivateProfileInt(s, L"CenterY", defaults.CenterY, path));
    settings.InputTimeoutMs =
        clampedInputTimeout(getPrivateProfileInt(s, L"InputTimeoutMs", defaults.InputTimeoutMs, path));
    settings.AdapterId = getPrivateProfileString(s, L"AdapterId", L"", kNameReadLimit + 1, path);
    // A missing file or section yields the defaults, never a failure.
    return true;
}

void saveDeviceSettings(int index, const DeviceSettings& settings) {
    SaveScope save;
    const std::wstring path = settingsPath();
    const std::wstring section = deviceSection(index);
    const wchar_t* s = section.c_str();
    // Every key below goes to the same path, which is computed once for the whole call.
    ProfileBatch batch(path);
    writePrivateProfileString(s, L"Name", settings.Name.c_str(), path);
    // ConnectionType is normalized the same way as on load, so only the two known values are ever
    // written.
    writeInt(s, L"ConnectionType", settings.ConnectionType != CONNECTION_SERIAL ? CONNECTION_UDP : CONNECTION_SERIAL,
             path);
    writePrivateProfileString(s, L"SerialPort", settings.SerialPort.c_str(), path);
    writeInt(s, L"BaudRate", settings.BaudRate, path);
    writeInt(s, L"UdpPort", settings.UdpPort, path);
    writeInt(s, L"JoystickId", settings.JoystickId, path);
    writeInt(s, L"InvertXAxis", settings.InvertXAxis ? 1 : 0, path);
    writeInt(s, L"InvertYAxis", settings.InvertYAxis ? 1 : 0, path);
    // The optional UDP keys: only when set, so a file without them stays so.
    if (!settings.UdpBindAddress.empty())
        writePrivateProfileString(s, L"UdpBindAddress", settings.UdpBindAddress.c_str(), path);
    // saveSettings deletes the section before writing it, so an empty value leaves no key behind,
    // and loading reads that as empty again.
    if (!settings.UdpAllowedSenders.empty())
        writePrivateProfileString(s, L"UdpAllowedSenders", settings.UdpAllowedSenders.c_str(), path);
    // The optional keys, only where they differ from the default: a device
    // that never used them is written exactly as before they existed.
    const DeviceSettings defaults;
    // The clamped value is compared with the default. A DeadZoneX equal to its default writes
    // nothing, and neither does a value that clamps down to the default; any other value is
    // written.
    const auto writeOptional = [&](const wchar_t* key, int value, int fallback) {
        if (value != fallback) writeInt(s, key, value, path);
    };
    writeOptional(L"DeadZoneX", clampedDeadZone(settings.DeadZoneX), defaults.DeadZoneX);
    writeOptional(L"DeadZoneY", clampedDeadZone(settings.DeadZoneY), defaults.DeadZoneY);
    writeOptional(L"CenterX", clampedCenterTrim(settings.CenterX), defaults.CenterX);
    writeOptional(L"CenterY", clampedCenterTrim(settings.CenterY), defaults.CenterY);
    writeOptional(L"InputTimeoutMs", clampedInputTimeout(settings.InputTimeoutMs), defaults.InputTimeoutMs);
    // AdapterId follows the same rule as the UDP keys: it is written only when set.
    if (!settings.AdapterId.empty()) writePrivateProfileString(s, L"AdapterId", settings.AdapterId.c_str(), path);
}

// A null key and value ask writePrivateProfileString to remove the section with all its keys.
void deleteDeviceSection(int index) {
    SaveScope save;
    const std::wstring section = deviceSection(index);
    writePrivateProfileString(section.c_str(), nullptr, nullptr, settingsPath());
}

void saveWindowRect(const WindowRect& outerRect) {
    SaveScope save;
    const std::wstring path = settingsPath();
    ProfileBatch batch(path);
    writeInt(kWindow, L"PosX", outerRect.left, path);
    writeInt(kWindow, L"PosY", outerRect.top, path);
    // The difference is computed in long long so that extreme coordinates do not overflow int; for
    // example, left 100 and right 700 give a Width of 600.
    writeInt(kWindow, L"Width", static_cast<long long>(outerRect.right) - outerRect.left, path);
    writeInt(kWindow, L"Height", static_cast<long long>(outerRect.bottom) - outerRect.top, path);
}

// The span form hands each element through a lambda to the function overload, so both forms share
// one algorithm.
void saveSettings(std::span<const DeviceSettings> devices, const std::optional<WindowRect>& outerRect) {
    saveSettings(
        devices.size(), [&](std::size_t i) -> const DeviceSettings& { return devices[i]; }, outerRect);
}

void saveSettings(std::size_t deviceCount, const std::function<const DeviceSettings&(std::size_t)>& deviceAt,
                  const std::optional<WindowRect>& outerRect) {
    SaveScope save;
    const std::wstring path = settingsPath();
    // One replacement of the file for the whole save: a crash or a full disk
    // leaves the previous settings, never half of the new device list.
    ProfileBatch batch(path);

    // Version is written as "1.0" on every save.
    writePrivateProfileString(kGeneral, L"Version", L"1.0", path);
    // AllowMultiInstance is written, as 0, only when it is absent or empty, so a value set by hand
    // is kept.
    if (getPrivateProfileString(kGeneral, L"AllowMultiInstance", L"", kAllowMultiInstanceBuffer, path).empty()) {
        writePrivateProfileString(kGeneral, L"AllowMultiInstance", L"0", path);
    }
    // saveWindowRect opens its own SaveScope, which only raises the depth, so the listener still
    // hears once for the whole save.
    if (outerRect) saveWindowRect(*outerRect);
    writeInt(kGeneral, L"DeviceCount", static_cast<long long>(deviceCount), path);

    // highest becomes the largest index from 0 to 99 whose section has a non-empty Name. With
    // Device0 and Device2 present, highest is 2, and Device0 through Device2 are deleted, Device1
    // included. A section without a Name does not count.
    int highest = -1;
    for (int i = 0; i < kDeviceSectionProbeCount; ++i) {
        const std::wstring section = deviceSection(i);
        if (!getPrivateProfileString(section.c_str(), L"Name", L"", kNameProbeBuffer, path).empty()) highest = i;
    }
    // Old sections are removed before the new ones are written, so a shorter list leaves no
    // earlier DeviceN behind, and optional keys a device no longer has disappear.
    for (int i = 0; i <= highest; ++i) deleteDeviceSection(i);

    // Devices go to Device0, Device1 and so on in list order.
    for (std::size_t j = 0; j < deviceCount; ++j) saveDeviceSettings(static_cast<int>(j), deviceAt(j));
}

WindowGeometry loadWindowGeometry() {
    const std::wstring path = settingsPath();
    ProfileBatch batch(path);
    // Both coordinates default to the INT_MIN marker; a position is used only when both were
    // stored.
    const int x = getPrivateProfileInt(kWindow, L"PosX", kAbsentPosition, path);
    const int y = getPrivateProfileInt(kWindow, L"PosY", kAbsentPosition, path);
    WindowGeometry geometry;
    // Width and Height default to the minimum and are then raised to it: a stored 300 becomes 480,
    // while a stored 800 stays.
    geometry.width = getPrivateProfileInt(kWindow, L"Width", kMinimumWidth, path);
    geometry.height = getPrivateProfileInt(kWindow, L"Height", kMinimumHeight, path);
    if (geometry.width < kMinimumWidth) geometry.width = kMinimumWidth;
    if (geometry.height < kMinimumHeight) geometry.height = kMinimumHeight;
    geometry.hasPosition = x != kAbsentPosition && y != kAbsentPosition;
    if (geometry.hasPosition) {
        geometry.x = x;
        geometry.y = y;
    }
    return geometry;
}

// The stored number is returned as it is, with 0 when it is missing.
int loadDeviceCount() { return getPrivateProfileInt(kGeneral, L"DeviceCount", 0, settingsPath()); }

// Holder keeps ProfileBatch out of settings.h, which declares only a Holder pointer and so need
// not include profile.h.
struct SettingsReadBatch::Holder {
    explicit Holder(const std::wstring& path) : batch(path) {}
    ProfileBatch batch;
};

// The path is taken once, here, and the batch lasts until the destructor.
SettingsReadBatch::SettingsReadBatch() : holder_(new Holder(settingsPath())) {}

// Deleting holder_ ends the batch; copying is deleted in the header, so holder_ is deleted exactly
// once.
SettingsReadBatch::~SettingsReadBatch() { delete holder_; }

// A new listener replaces the previous one.
void setSettingsSaveListener(std::function<void(bool saved)> listener) { saveListener = std::move(listener); }

void prepareSettingsFile() { prepareSettingsFileOn(settingsPath()); }

}  // namespace tessaly::settings
