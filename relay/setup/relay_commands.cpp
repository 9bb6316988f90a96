// The relay's commands: see relay_commands.h.
#include "relay/setup/relay_commands.h"

namespace skerrit::setup {

bool isCommandText(std::string_view text) { return text == "exit" || text == "commexit"; }

// "exit" gives Exit even after a "commexit". Only the first "commexit" stops the controllers;
// later ones give Report. Any other text gives Ignore.
CommandAction RelayCommands::take(std::string_view text) {
    if (text == "exit") return CommandAction::Exit;
    if (text != "commexit") return CommandAction::Ignore;
    if (controllersStopped_) return CommandAction::Report;
    controllersStopped_ = true;
    return CommandAction::StopControllers;
}

}  // namespace skerrit::setup
