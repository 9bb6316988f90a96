// The texts of the configuration check and of the start-up report lines,
// built from values: the effective configuration of a record, the command
// line, a serial port's read-back settings and the QuickEdit line.
#include "relay/controller/serial_settings.h"
#include "relay/setup/command_line.h"
#include "relay/setup/config_check.h"
#include "relay/setup/quick_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;
using namespace skerrit::setup;

namespace {

// COMn leads to a device of another name; anything else to itself.
std::string fakeDevicePath(const std::string& name) {
    // COMn becomes /dev/faken, so COM1 maps to /dev/fake1; the test is case-sensitive, so com2 and
    // device paths map to themselves and show with no path in parentheses.
    return name.rfind("COM", 0) == 0 ? "/dev/fake" + name.substr(3) : name;
}

// The base record every case starts from before its change: listening port 5000, one destination,
// one controller on COM1 with body 1.
RelayConfig& usual(RelayConfig& config) {
    config.listenPort = 5000;
    config.sendIp = "127.0.0.1";
    config.sendPort = 5001;
    config.comPorts = {"COM1"};
    config.bodyIds = {1};
    return config;
}

TEST(RelayCheck, EffectiveConfigurationLines) {
    struct Case {
        const char* what;
        std::function<void(RelayConfig&)> change;
        std::vector<std::string> lines;
    };
    // The four closing lines of a record that sets no commandips, status, maxrate or switching.
    const std::vector<std::string> rest = {"commandips: none, commands act from any sender",
                                           "status: a line every 10 s", "maxrate: no limit", "source switching: off"};
    // Appends tail to a copy of head.
    const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> usualHead = {"listening: UDP port 5000 on all addresses",
                                                "destinations: 127.0.0.1:5001",
                                                "controller 1: COM1 (/dev/fake1), body 1"};
    // Each case names what it changes; its expected lines are the whole output, in order.
    const Case cases[] = {
        {"usual", [](RelayConfig&) {}, with(usualHead, rest)},
        {"port beyond 16 bits, no destination, a device path",
         [](RelayConfig& c) {
             // 70000 - 65536 = 4464: the line shows the low 16 bits together with the value given.
             c.listenPort = 70000;
             // Send port 0 gives no destination at all.
             c.sendPort = 0;
             c.comPorts = {"/dev/ttyUSB0", "com2"};
             c.bodyIds = {3, 7};
         },
         with({"listening: UDP port 4464 (the low 16 bits of 70000) on all addresses", "destinations: none",
               "controller 1: /dev/ttyUSB0, body 3", "controller 2: com2, body 7"},
              rest)},
        {"group on the system's interface, listed destinations, one left out",
         [](RelayConfig& c) {
             c.listenIp = "239.0.0.1";
             c.destinations = {{"10.0.0.2", 6000}, {"999.0.0.1", 6001}};
         },
         with({"listening: UDP port 5000 on all addresses, group 239.0.0.1 joined on the system's interface",
               "destinations: 127.0.0.1:5001, 10.0.0.2:6000", "destination 999.0.0.1:6001 left out: not an address",
               "controller 1: COM1 (/dev/fake1), body 1"},
              rest)},
        {"a unicast listening ip joins nothing; a multicast destination shows ttl and interface",
         [](RelayConfig& c) {
             // A multicast send ip adds a line with the ttl and the sending interface.
             c.listenIp = "10.0.0.1";
             c.sendIp = "239.5.5.5";
             c.sendTtl = 4;
             c.sendInterface = "10.1.0.5";
         },
         with({"listening: UDP port 5000 on all addresses", "destinations: 239.5.5.5:5001",
               "multicast: ttl 4, sent from interface 10.1.0.5", "controller 1: COM1 (/dev/fake1), body 1"},
              rest)},
        {"commands, status, maxrate, switching with the viewer",
         [](RelayConfig& c) {
             c.commandIps = {"127.0.0.1", "10.0.0.9"};
             c.status = 0;
             c.maxRate = 240;
             c.srcIds = {2, 3};
             c.destId = 4;
             c.switchEnabled = true;
             // viewerEnable adds fixed viewer to the switching line, between the sources and the
             // published body.
             c.viewerEnable = 1;
         },
         with(usualHead, {"commandips: 127.0.0.1, 10.0.0.9", "status: off", "maxrate: 240 frames a second",
                          "source switching: bodies 2, 3, fixed viewer, published as body 4"})},
    };
    // A fresh record per case, so no change carries into the next.
    for (const Case& c : cases) {
        RelayConfig config;
        usual(config);
        c.change(config);
        // effectiveConfigLines reads config.endpoints, and validate is not called here, so the
        // endpoints are filled as it would fill them.
        config.endpoints = resolveEndpoints(config);  // as validate does
        EXPECT_EQ(effectiveConfigLines(config, fakeDevicePath), c.lines) << c.what;
    }
}

// Only no argument, --check alone or --service alone picks a mode; a change of case or dashes, an
// extra argument or two flags together all give Usage.
TEST(RelayCheck, CommandLine) {
    struct Case {
        std::vector<const char*> arguments;
        RunMode mode;
    };
    const Case cases[] = {
        {{}, RunMode::Relay},
        {{"--check"}, RunMode::Check},
        {{"--CHECK"}, RunMode::Usage},
        {{"-check"}, RunMode::Usage},
        {{"--check", "x"}, RunMode::Usage},
        {{"--service"}, RunMode::Service},
        {{"--service", "--check"}, RunMode::Usage},
        {{""}, RunMode::Usage},
        {{"config.ini"}, RunMode::Usage},
    };
    // The argument count names the failing case.
    for (const Case& c : cases) EXPECT_EQ(runModeOf(c.arguments), c.mode) << c.arguments.size();
    EXPECT_EQ(usageLine().rfind("usage: skerrit [--check | --service]", 0), 0u);
}

// Fields in order: baud, data bits, parity, stop bits, DTR and extra name/value pairs. Baud 0
// reads baud unknown, an Unknown DTR adds no modem lines, and the pairs follow a semicolon,
// separated by spaces.
TEST(RelayCheck, SerialReadBackLines) {
    struct Case {
        SerialReadBack settings;
        const char* line;
    };
    const Case cases[] = {
        {{115200, 8, SerialParity::None, SerialStopBits::One, SerialDtr::Off, {}},
         "COM3 read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR off"},
        {{9600, 7, SerialParity::Even, SerialStopBits::Two, SerialDtr::On, {{"fAbortOnError", 1}, {"fDtrControl", 1}}},
         "COM3 read back: 9600 baud, 7 data bits, even parity, 2 stop bits, DTR on; fAbortOnError=1 fDtrControl=1"},
        {{0, 5, SerialParity::Mark, SerialStopBits::OneAndHalf, SerialDtr::Handshake, {{"crtscts", 0}}},
         "COM3 read back: baud unknown, 5 data bits, mark parity, 1.5 stop bits, DTR handshake; crtscts=0"},
        {{115200, 8, SerialParity::Odd, SerialStopBits::One, SerialDtr::Unknown, {}},
         "COM3 read back: 115200 baud, 8 data bits, odd parity, 1 stop bit, DTR unknown (no modem lines)"},
        {{115200, 8, SerialParity::Space, SerialStopBits::One, SerialDtr::Off, {}},
         "COM3 read back: 115200 baud, 8 data bits, space parity, 1 stop bit, DTR off"},
    };
    for (const Case& c : cases) EXPECT_EQ(serialReadBackLine("COM3", c.settings), c.line);
    EXPECT_EQ(serialReadBackFailedLine("COM3"), "COM3 read back: the driver did not report its settings");
}

TEST(RelayCheck, QuickEditLines) {
    // NotApplicable prints nothing; each of the four other states gives one line starting with
    // QuickEdit: and with no newline.
    EXPECT_EQ(quickEditLine(QuickEdit::NotApplicable), "");
    const QuickEdit shown[] = {QuickEdit::NoConsole, QuickEdit::SwitchedOff, QuickEdit::AlreadyOff, QuickEdit::StillOn};
    for (const QuickEdit state : shown) {
        // Cast so a failure names the state by number.
        EXPECT_EQ(quickEditLine(state).rfind("QuickEdit: ", 0), 0u) << static_cast<int>(state);
        EXPECT_EQ(quickEditLine(state).find('\n'), std::string_view::npos);
    }
    // The two states that decide whether a click holds the output are checked word for word.
    EXPECT_EQ(quickEditLine(QuickEdit::SwitchedOff),
              "QuickEdit: switched off; a click in this console does not hold the output.");
    EXPECT_EQ(quickEditLine(QuickEdit::StillOn),
              "QuickEdit: still on, the console refused; a click in it holds the output until Esc is pressed.");
}

}  // namespace
