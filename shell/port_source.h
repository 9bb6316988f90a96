// Where the serial-port monitor learns which serial ports the system has.
// One implementation per platform beside this file (ports_posix.cpp on Linux);
// tests script their own. Must never depend on the window or the devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/port_names.h"

namespace tessaly::shell {

class PortSource {
public:
    virtual ~PortSource() = default;
    // The system's serial ports, in a stable order (the port list).
    virtual std::vector<std::wstring> listPorts() = 0;
    // Whether a port that is not in the list still exists under this name
    // (stands for the friendly-name lookup; on Linux: a terminal device node).
    virtual bool portPresent(const std::wstring& name) = 0;
    // The present ports with the identity of the adapter behind each, as far
    // as the system tells it (empty: none, such as an adapter without a
    // serial number). A port left out is one whose adapter is not known at
    // all. Sources that know no adapters list every port without one.
    virtual std::vector<PortIdentity> portIdentities() {
        std::vector<PortIdentity> identities;
        for (std::wstring& port : listPorts()) identities.push_back(PortIdentity{std::move(port), {}});
        return identities;
    }
};

// The platform's source (Linux: /sys/class/tty entries with a device link).
std::unique_ptr<PortSource> makeSystemPortSource();

}  // namespace tessaly::shell
