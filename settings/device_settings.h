// The persisted fields of one configured device, named after their keys in
// the [DeviceN] sections of the settings file: the eight original keys, then
// optional ones whose defaults keep the original behaviour. Plain data: this header must
// never depend on the settings file, the device runtime or any toolkit, so the
// device code can include it for the struct alone.
#pragma once

#include <string>

namespace tessaly::settings {

// The values of DeviceSettings::ConnectionType (the number the settings file
// stores; the field stays a plain int so that any stored number reads back).
enum ConnectionType : int {
    CONNECTION_SERIAL = 0,
    CONNECTION_UDP = 1,
};

struct DeviceSettings {
    std::wstring Name = L"Corvel";
    int ConnectionType = CONNECTION_SERIAL;
    std::wstring SerialPort;  // "COM3" on Windows, a device path such as /dev/ttyUSB0 on Linux
    int BaudRate = 9600;
    int UdpPort = 5000;       // low 16 bits used
    unsigned JoystickId = 1;  // vJoy device id, 1 to 16
    bool InvertXAxis = false;
    bool InvertYAxis = false;
    // Optional, not shown in the window: the local address a UDP device
    // binds (empty: every address) and the senders it takes datagrams from,
    // separated by commas (empty: anyone). Written only when set.
    std::wstring UdpBindAddress;
    std::wstring UdpAllowedSenders;

    // Optional, tuned in the live monitor: written only when not the default,
    // so a file without them stays as it was. Values out of range are clamped by
    // the helpers below.
    int DeadZoneX = 0;  // percent of full deflection, 0 to 50
    int DeadZoneY = 0;
    int CenterX = 0;  // centre trim, -100 to 100 controller units
    int CenterY = 0;
    int InputTimeoutMs = 0;  // no input for this long: safe state; 0 off
    // Optional, not shown in the window: the identity of the USB serial
    // adapter last seen on SerialPort (Windows: "VVVV:PPPP:SERIAL"; Linux: its
    // /dev/serial/by-id name), so the device follows the adapter to a new port
    // name. Empty: unknown, or an adapter without a serial number.
    std::wstring AdapterId;

    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

// `edited` (what the window's form holds) with the keys the form does not
// show (the UDP bind address and allowed senders, the shaping values the
// live monitor tunes, the adapter identity) taken from `stored`, so that an
// edit keeps them.
inline DeviceSettings withHiddenKeysOf(DeviceSettings edited, const DeviceSettings& stored) {
    edited.UdpBindAddress = stored.UdpBindAddress;
    edited.UdpAllowedSenders = stored.UdpAllowedSenders;
    edited.DeadZoneX = stored.DeadZoneX;
    edited.DeadZoneY = stored.DeadZoneY;
    edited.CenterX = stored.CenterX;
    edited.CenterY = stored.CenterY;
    edited.InputTimeoutMs = stored.InputTimeoutMs;
    // The adapter belongs to the port: a device moved to another port (or to
    // UDP) learns its new adapter when that port is seen.
    const bool samePort = edited.ConnectionType == CONNECTION_SERIAL && stored.ConnectionType == CONNECTION_SERIAL &&
                          edited.SerialPort == stored.SerialPort;
    edited.AdapterId = samePort ? stored.AdapterId : std::wstring();
    return edited;
}

// Ranges of the optional keys. A value outside its range is clamped to it
// (a negative time-out is off; more than an hour is an hour).
inline constexpr int kDeadZoneMax = 50;
inline constexpr int kCenterTrimLimit = 100;
inline constexpr int kInputTimeoutMaxMs = 3'600'000;

inline int clampedDeadZone(int percent) { return percent < 0 ? 0 : percent > kDeadZoneMax ? kDeadZoneMax : percent; }
inline int clampedCenterTrim(int units) {
    return units < -kCenterTrimLimit ? -kCenterTrimLimit : units > kCenterTrimLimit ? kCenterTrimLimit : units;
}
inline int clampedInputTimeout(int ms) { return ms < 0 ? 0 : ms > kInputTimeoutMaxMs ? kInputTimeoutMaxMs : ms; }

}  // namespace tessaly::settings
