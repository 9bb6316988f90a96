// Where the serial-port monitor learns which serial ports the system has.
// One implementation per platform beside this file (ports_posix.cpp on Linux);
// tests script their own. Must never depend on the window or the devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

class PortSource {
public:
    virtual ~PortSource() = default;
    // The system's serial ports, in a stable order (the port list).
    virtual std::vector<std::wstring> listPorts() = 0;
    // Whether a port that is not in the list still exists under this name
    // (stands for the friendly-name lookup; on Linux: a terminal device node).
    virtual bool portPresent(const std::wstring& name) = 0;
};

// The platform's source (Linux: /sys/class/tty entries with a device link).
std::unique_ptr<PortSource> makeSystemPortSource();
