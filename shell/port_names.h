// Port-name text rules shared by every platform's port source: the natural
// order of the port list and the port name inside a device's friendly name.
// Pure functions; must never depend on the platform, the window or the devices.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::shell {

// Natural order of port names: digit runs compare by value (ttyS2 < ttyS10,
// COM2 < COM10).
bool naturalLess(const std::wstring& a, const std::wstring& b);

// The port name a friendly name carries, as in "USB Serial Device (COM7)":
// the text from just after the first "(COM" 's "(" up to the next ")".
// Names shorter than 4 characters, without "(COM", or without a ")" after it
// carry none.
std::optional<std::wstring> portFromFriendlyName(std::wstring_view friendlyName);

// The identity of a USB serial adapter that survives a new port name: its
// vendor and product id and serial number as "VVVV:PPPP:SERIAL" (ids in
// upper-case hexadecimal), taken from a SetupAPI device instance id such as
// "USB\VID_0403&PID_6001\A50285BI" or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000".
// None when the id carries no serial number (Windows then makes the last part
// up, with '&' in it), is not a USB one, or is malformed.
std::optional<std::wstring> adapterIdentityFromInstanceId(std::wstring_view instanceId);

// A present port and the identity of the adapter behind it (empty: unknown).
struct PortIdentity {
    std::wstring port;
    std::wstring adapter;
    friend bool operator==(const PortIdentity&, const PortIdentity&) = default;
};

// Where a device configured on `configured` and remembered with adapter
// identity `adapter` should now be opened: nothing while that port is present
// (listed in `present`, or `configuredPresent`) unless the system names
// another adapter behind it, nor when the adapter cannot be told (no identity,
// the adapter not present, or the same identity on two ports); otherwise the
// port its adapter now has (Linux hands kernel names out again in the order
// adapters arrive, so the old name may now be another adapter's).
std::optional<std::wstring> followedPort(const std::wstring& configured, const std::wstring& adapter,
                                         std::span<const PortIdentity> present, bool configuredPresent);

// The identity of a COM-port device that SetupAPI describes by its friendly
// name and device instance id: its port (none without one in the friendly
// name) and its adapter's identity (empty without a serial number).
std::optional<PortIdentity> comPortIdentity(std::wstring_view friendlyName, std::wstring_view instanceId);

// The same for a device of the Ports setup class, from the PortName value of
// its hardware key: none unless that is a COM port ("COM7"; not a printer's
// "LPT1").
std::optional<PortIdentity> portsClassIdentity(std::wstring_view portName, std::wstring_view instanceId);

// `first` with each entry of `more` whose port it does not have yet.
std::vector<PortIdentity> withPortsOf(std::vector<PortIdentity> first, std::span<const PortIdentity> more);

}  // namespace tessaly::shell
