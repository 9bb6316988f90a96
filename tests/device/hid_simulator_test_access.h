// What the device tests and benchmarks may see of a HIDSimulator beyond its
// public surface: the local UDP port its socket is bound to, for a device
// started on an ephemeral port (UdpPort 0). Tests only.
#pragma once

#include <cstdint>

#include "device/hid_simulator.h"

using namespace tessaly::device;
using namespace tessaly::settings;

class HIDSimulatorTestAccess {
public:
    // The port actually bound; 0 before the socket is made or when it failed.
    static std::uint16_t boundUdpPort(const HIDSimulator& device) { return device.boundUdpPort(); }
};

namespace devtest {

inline std::uint16_t boundUdpPort(const HIDSimulator& device) { return HIDSimulatorTestAccess::boundUdpPort(device); }

}  // namespace devtest
