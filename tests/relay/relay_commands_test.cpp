// The commands of the relay's main thread: which texts are commands, and
// "commexit" acting only once however often it comes.
#include "relay/setup/relay_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(RelayCommands, OnlyExactTextsAreCommands) {
    RelayCommands commands;
    for (const char* text : {"", "EXIT", "exit ", " exit", "exit\r\n", "commexit\n", "Commexit", "quit", "fr 1"})
        EXPECT_EQ(commands.take(text), CommandAction::Ignore) << text;
    EXPECT_EQ(commands.take("exit"), CommandAction::Exit);
}

TEST(RelayCommands, CommexitStopsTheControllersOnce) {
    RelayCommands commands;
    EXPECT_EQ(commands.take("commexit"), CommandAction::StopControllers);
    // Any host can send it again and again: later ones only print their line.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(commands.take("commexit"), CommandAction::Report);
    EXPECT_EQ(commands.take("exit"), CommandAction::Exit);
}

}  // namespace
