// The serial-port monitor: enumerates the system's ports into the port box,
// tells whether a port exists, marks serial devices whose port went or came
// back, moves a serial device to the new port name its USB adapter came back
// under, answers the "刷新" button, runs the periodic check that restarts
// failed serial devices whose port came back, and handles a reader thread's
// "serial port lost" notice. Toolkit-free; the system's ports come through
// PortSource. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/device_registry.h"
#include "shell/port_box.h"
#include "shell/port_source.h"
#include "shell/view_link.h"

namespace tessaly::shell {

class PortMonitor {
public:
    // The port source must outlive the monitor.
    // Every save of the registry first notes its devices' adapters.
    PortMonitor(ViewLink& link, PortSource& ports, PortBox& portBox, DeviceRegistry& registry)
        : link_(link), ports_(ports), portBox_(portBox), registry_(registry) {
        registry_.setBeforeSave([this] { rememberAdapters(); });
    }
    ~PortMonitor() { registry_.setBeforeSave(nullptr); }
    PortMonitor(const PortMonitor&) = delete;
    PortMonitor& operator=(const PortMonitor&) = delete;

    // Reads the system's ports into the port box and marks the serial
    // devices whose port went (failed) or came back (a note). A device whose
    // adapter is now under another port name is moved there first (logged,
    // and a loaded one marked lost, since its reader holds the old name);
    // a move or a newly seen adapter is saved.
    void enumeratePorts();
    // Moves a device whose remembered adapter is now under another port
    // name to that name, as of the last enumeration; whether it moved. A
    // device whose own port is still present, or whose adapter is on two
    // ports, stays; none moves to a port another device is configured on.
    bool followAdapter(settings::DeviceSettings& settings);
    // Notes, for every serial device whose port is present, the identity of
    // the adapter there (AdapterId); whether any changed. A remembered
    // adapter that is present elsewhere, or whose port another device's
    // adapter now holds, is kept.
    bool rememberAdapters();
    // Listed, or present under that name although not listed.
    bool portExists(const std::wstring& name);
    // The "刷新" button: enumerates and reports devices whose port changed.
    void refreshPortsCommand();
    // The port-check timer (PORT_CHECK_TIMER_ID; other timers are ignored).
    void checkPortsOnTimer(unsigned timerId);
    // A reader thread's notice: the serial port of the device on this
    // JoystickId is lost or would not open.
    void onSerialLost(std::uintptr_t joystickId);

    // Whether the tray icon was added (a hidden window then announces
    // automatic restarts as a tray notification).
    void setTrayIconAdded(bool added) { trayIconAdded_ = added; }

private:
    // Restarts the failed serial devices whose port is back; the names of
    // those that started.
    std::vector<std::wstring> restartReturnedDevices();
    void announceRestarts(const std::vector<std::wstring>& names);
    // Whether a serial device other than the one of `self` is configured on port.
    bool portOfAnotherDevice(const std::wstring& port, const settings::DeviceSettings& self) const;

    ViewLink& link_;
    PortSource& ports_;
    PortBox& portBox_;
    DeviceRegistry& registry_;
    // The ports' adapters, read again whenever the port list changes (a
    // replug changes it; the SetupAPI walk is not repeated every check).
    std::vector<PortIdentity> identities_;
    std::vector<std::wstring> identitiesOfList_;
    bool identitiesRead_ = false;
    bool trayIconAdded_ = false;
    bool restarting_ = false;  // a check is restarting devices
};

}  // namespace tessaly::shell
