// Loading of RelayConfig from the relay's INI file through inih's INIReader.
// Prints nothing: a missing file or key gives the defaults.
#pragma once

#include "relay/setup/relay_config.h"

#include <string>

namespace skerrit::setup {

// Fills every field of `config` from `fileName`, resetting the selection.
// Returns why the file could not be read ("cannot read config.ini:
// Permission denied"), or nothing to say when it was read.
std::string loadRelayConfig(RelayConfig& config, const std::string& fileName);

}  // namespace skerrit::setup
