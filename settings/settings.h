// The per-user settings file config.ini: general values, the configuration
// window's geometry and one [DeviceN] section per configured device. Every call
// recomputes the path and goes key by key through the private-profile functions,
// so there is no cached copy to fall out of step. Must never depend on a window
// toolkit: callers pass plain rectangles and device lists. An unwritable file
// leaves the settings unsaved (said on standard error and to the save
// listener) and an unreadable one yields the defaults. Call from the
// user-interface thread only.
#pragma once

#include "settings/device_settings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tessaly::settings {

// The configuration window's outer rectangle in screen coordinates.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// [Window] as read when the configuration window is created. Width and height
// are already raised to the 480 x 590 minimum; x and y are meaningful only when
// hasPosition is true (both coordinates were stored), otherwise the window stays
// where the system placed it.
struct WindowGeometry {
    bool hasPosition = false;
    int x = 0;
    int y = 0;
    int width = 480;
    int height = 590;
};

// Full path of the settings file; creates its folder as a side effect.
// Linux: $XDG_CONFIG_HOME/Tessaly/config.ini (default ~/.config/Tessaly/config.ini);
// when no home folder can be found, config.ini beside the program.
// Windows: <roaming application data>\Tessaly\config.ini, or config.ini
// beside the program when that folder cannot be named.
std::wstring settingsPath();

// Path of the config.ini beside the program (read only for [General]
// AllowMultiInstance by the single-instance rule). Not the settings file.
std::wstring programConfigPath();

// Reads section "Device<index>" into settings, each key with its default.
// A missing section yields the defaults; the optional keys (DeadZoneX,
// DeadZoneY, CenterX, CenterY, InputTimeoutMs) are clamped to their ranges.
// Always returns true.
bool loadDeviceSettings(int index, DeviceSettings& settings);

// Writes the eight keys of section "Device<index>" in the order Name,
// ConnectionType, SerialPort, BaudRate, UdpPort, JoystickId, InvertXAxis,
// InvertYAxis, then UdpBindAddress and UdpAllowedSenders when they are set,
// then those of DeadZoneX, DeadZoneY, CenterX, CenterY, InputTimeoutMs that
// differ from their default (0), clamped to their ranges.
void saveDeviceSettings(int index, const DeviceSettings& settings);

// Removes the whole section "Device<index>" with all its keys.
void deleteDeviceSection(int index);

// Writes [Window] PosX, PosY, Width, Height from the window's outer rectangle.
// The caller passes the rectangle only when the window exists.
void saveWindowRect(const WindowRect& outerRect);

// Writes everything: [General] Version, AllowMultiInstance (only when absent or
// empty), the window rectangle (skipped when there is no window), DeviceCount,
// removes the old device sections and writes every device in list order to
// Device0, Device1, ... The whole save reaches the file as one replacement.
void saveSettings(std::span<const DeviceSettings> devices, const std::optional<WindowRect>& outerRect);

// The same for callers that keep the settings inside larger records:
// deviceAt(i) gives the settings of entry i, for i from 0 to deviceCount - 1.
void saveSettings(std::size_t deviceCount, const std::function<const DeviceSettings&(std::size_t)>& deviceAt,
                  const std::optional<WindowRect>& outerRect);

// Told after every save of the settings (saveSettings, saveDeviceSettings,
// saveWindowRect, deleteDeviceSection; nested ones count once): true when it
// reached the file. A save that did not also prints one line on standard
// error with the file and the system's reason, listener or not. One listener
// for the process; an empty function removes it.
void setSettingsSaveListener(std::function<void(bool saved)> listener);

// [Window] geometry for the configuration window's creation.
WindowGeometry loadWindowGeometry();

// [General] DeviceCount, default 0.
int loadDeviceCount();

// Once at start, before anything reads the settings: removes temporary files
// that a save killed half-way left beside the settings file, and moves a
// settings file that cannot be read (or is too large) aside as
// config.ini.bad-<date>, with one standard-error line, so that a fresh file
// is started and changes are saved again. Nothing to do on Windows, whose
// profile functions leave no temporaries.
void prepareSettingsFile();

// Reads the settings file once for as long as it lives; every settings call
// meanwhile works on that copy (the start-up load of many devices).
class SettingsReadBatch {
public:
    SettingsReadBatch();
    ~SettingsReadBatch();
    SettingsReadBatch(const SettingsReadBatch&) = delete;
    SettingsReadBatch& operator=(const SettingsReadBatch&) = delete;

private:
    struct Holder;
    Holder* holder_;
};

}  // namespace tessaly::settings
