// The commands that reach the relay's main thread as short datagram texts.
// Decides what each one does; acting on it is the program's job.
// Platform-free; used by the main thread only.
#pragma once

#include <string_view>

namespace skerrit::setup {

enum class CommandAction {
    Ignore,           // not a command
    Report,           // a command that has nothing left to do: only its line is printed
    StopControllers,  // the first "commexit": print its line and end the controller reader
    Exit,             // "exit": print its line and end the program
};

// True for the texts that are commands ("exit", "commexit"), wherever they
// come from: the relay logs each one with its sender.
bool isCommandText(std::string_view text);

class RelayCommands {
public:
    // The action for one text. "commexit" stops the controller reader the
    // first time only, so later ones leave nothing behind in any queue.
    CommandAction take(std::string_view text);

private:
    bool controllersStopped_ = false;
};

}  // namespace skerrit::setup
