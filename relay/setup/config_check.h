// `skerrit --check`: the configuration file read, validated and shown as the
// relay would use it, without opening a socket or a serial port.
// Platform-free.
#pragma once

#include "relay/setup/relay_config.h"

#include <ostream>
#include <string>
#include <vector>

namespace skerrit::setup {

// Where a configured controller name leads (serialDevicePath in the program).
using DevicePathOf = std::string (*)(const std::string& name);

// The effective configuration of a validated record (its addresses from
// `endpoints`), one line per item: listening port and group, destinations as
// addresses, controllers with their devices and bodies, command senders,
// status interval, maxrate and the source switching.
std::vector<std::string> effectiveConfigLines(const RelayConfig& config, DevicePathOf devicePath);

// Reads `configFile`. When it is not usable, prints what a start prints for
// it and returns 1; otherwise prints "Read ConfigFile successful.", the
// file's full path and the effective configuration, and returns 0.
int runConfigCheck(const std::string& configFile, std::ostream& out);

}  // namespace skerrit::setup
