// The serial-port monitor: enumerates the system's ports into the port box,
// tells whether a port exists, marks serial devices whose port went or came
// back, answers the "刷新" button, runs the periodic check that restarts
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

class PortMonitor {
public:
    // The port source must outlive the monitor.
    PortMonitor(ViewLink& link, PortSource& ports, PortBox& portBox, DeviceRegistry& registry)
        : link_(link), ports_(ports), portBox_(portBox), registry_(registry) {}

    // Reads the system's ports into the port box and marks the serial
    // devices whose port went (failed) or came back (a note).
    void enumeratePorts();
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

    ViewLink& link_;
    PortSource& ports_;
    PortBox& portBox_;
    DeviceRegistry& registry_;
    bool trayIconAdded_ = false;
    bool restarting_ = false;  // a check is restarting devices
};
