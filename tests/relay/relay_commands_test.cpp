// The commands of the relay's main thread: which texts are commands,
// "commexit" acting only once however often it comes, and a stop request.
#include "relay/setup/relay_commands.h"
#include "relay/setup/relay_program.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;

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

namespace {

// A stop request (a service stop) ends the relay also while it waits for a
// listening port that another socket holds: nothing else could reach it then.
TEST(RelayStop, RequestEndsTheWaitForATakenPort) {
    relaytest::UdpPeer holder;
    relaytest::TempDir dir;
    const auto file = dir.path() / "config.ini";
    relaytest::writeFile(file,
                         "[UDP LISTENING]\nport = " + std::to_string(holder.port()) +
                             "\n[COM PORT]\nports = /nonexistent/tty\n[BODYIDS]\nART = 1\n[General]\nstatus = 0\n");
    std::ostringstream out;
    std::ostringstream err;
    std::atomic<bool> done{false};
    int code = -1;
    std::thread relay([&] {
        code = runRelayProgram(file.string(), out, err);
        done = true;
    });
    // Asked again and again: a request before the program has its state is lost.
    const bool ended = relaytest::waitUntil([&] {
        requestRelayStop();
        return done.load();
    });
    if (!ended) std::abort();  // the relay thread cannot be left running
    relay.join();
    EXPECT_EQ(code, 0);
    const std::string text = out.str();
    EXPECT_NE(
        text.find(" Failed bind() \nnot relaying: UDP port " + std::to_string(holder.port()) + " cannot be bound: "),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("socket init successful."), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("~Socket() exc\n")) << text;
}

}  // namespace
