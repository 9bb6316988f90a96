// Loading of RelayConfig from the relay's INI file through inih's INIReader.
// Never fails and prints nothing: a missing file or key gives the defaults.
#pragma once

#include "relay/setup/relay_config.h"

#include <string>

// Fills every field of `config` from `fileName`, resetting the selection.
void loadRelayConfig(RelayConfig& config, const std::string& fileName);
