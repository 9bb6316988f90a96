// Applying one complete controller text line to its ControllerRecord, and the
// source selection that the sixth key steps through. Platform-free; called on
// the controller reader thread only.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/controller/selection_state.h"
#include "relay/setup/relay_config.h"

#include <cstddef>
#include <string_view>

namespace skerrit::controller {

// Applies `line` (without its line end) to `records[index]`. A line is read
// only when it is exactly two words joined by one blank: KeyN Pressed or
// Released (N 1 to 6), or Joystick_X / Joystick_Y and a number taken as sent.
// A line that presses Key6 advances `selection` when switching is on.
void parseControllerLine(const setup::RelayConfig& config, SelectionState& selection, ControllerRecords& records,
                         std::size_t index, std::string_view line);

// One step of the cycle: each source body in turn, then the fixed viewer when
// it is enabled, then the first source body again.
void advanceSourceSelection(const setup::RelayConfig& config, SelectionState& selection);

}  // namespace skerrit::controller
