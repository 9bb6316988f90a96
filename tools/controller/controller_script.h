// Scripts for the simulated controller: lines to send and pauses between them.
// Pure; depends on the standard library only.
//
// Script text, one step per line:
//   # comment            ignored, as are blank lines
//   wait 250             pause 250 milliseconds
//   Key3 Pressed         any other line is sent as written (so malformed lines
//   Joystick_X -35       can be scripted too); trailing blanks are kept
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ScriptStep {
    std::chrono::milliseconds pause{0};  // when not zero, the step only waits
    std::string line;                    // the line to send, without line end
};

// nullopt with error naming the line number when a wait is malformed.
std::optional<std::vector<ScriptStep>> parseScript(std::string_view text, std::string& error);

// The demo: presses and releases every key, sweeps the joystick, and presses
// Key6 now and then so that a relay's source selection moves on. About 8 s.
std::string_view demoScriptText();

}  // namespace tools
