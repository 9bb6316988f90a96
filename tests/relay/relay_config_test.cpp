// Loading and validating the relay's config.ini: one table of files, the texts
// each one prints, the verdict and the fields that matter.
#include "relay/setup/config_loader.h"
#include "relay/setup/relay_config.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

using relaytest::TempDir;
using relaytest::writeFile;

// The smallest controller part that validates: one port, one body id. Appended to most files so
// that their verdict turns on the keys ahead of it.
const std::string kController = "[COM PORT]\nports = COM3\n[BODYIDS]\nART = 1\n";
// A full nine-entry rot line, so the viewer cases that use it turn on pos alone.
const std::string kViewerRot = "rot = 1,0,0,0,1,0,0,0,1\n";

// One row of the table: name becomes the test's name, file is written as config.ini when present,
// valid is what validate returns, output is the exact text it writes, and check looks at fields
// afterwards; by default it checks nothing.
struct ConfigCase {
    std::string name;
    std::optional<std::string> file;  // nothing: no config.ini at all
    bool valid;
    std::string output;
    std::function<void(const RelayConfig&)> check = [](const RelayConfig&) {};
};

// A list of `count` entries "127.0.0.1" or ports from 1000 on, one line.
std::string longList(const std::string& key, int count, bool ports) {
    std::string line = key + " = ";
    for (int i = 0; i < count; ++i)
        line += (i ? "," : "") + (ports ? std::to_string(1000 + i) : std::string("127.0.0.1"));
    return line + "\n";
}

std::vector<ConfigCase> cases() {
    // Rows marked valid may still print lines, as the viewer rows do: a viewer error turns the
    // viewer off without failing the file.
    return {
        // 1900 addresses make a line of about 19,000 characters: read whole,
        // where inih's usual limit of 200 would cut it.
        {"LongListsReadWhole",
         "[UDP SEND]\n" + longList("ips", 1900, false) + longList("ports", 1900, true) + kController, true, "",
         [](const RelayConfig& c) {
             ASSERT_EQ(c.destinations.size(), 1900u);
             // 1900 ports counted from 1000 end at 2899.
             EXPECT_EQ(c.destinations.back().port, 2899);
         }},
        {"NoFile", std::nullopt, false, "[COM PORT] ports error: entry 1 names no serial port.\n",
         [](const RelayConfig& c) {
             // With no file the lists still hold one empty or zero entry each and the numbers stay
             // 0, so the controller check fails at entry 1.
             EXPECT_EQ(c.comPorts, std::vector<std::string>{""});
             EXPECT_EQ(c.bodyIds, std::vector<std::int32_t>{0});
             EXPECT_EQ(c.srcIds, std::vector<std::int32_t>{0});
             EXPECT_EQ(c.listenPort, 0);
             EXPECT_FALSE(c.switchEnabled);
         }},
        {"Minimal", kController, true, "", [](const RelayConfig& c) { EXPECT_TRUE(c.destinations.empty()); }},
        {"NoControllerKeys", "[UDP LISTENING]\nport = 5000\n", false,
         "[COM PORT] ports error: entry 1 names no serial port.\n"},
        {"SingleDestination", "[UDP SEND]\nip = 127.0.0.1\nport = 5001\n" + kController, true, "",
         [](const RelayConfig& c) {
             // A single ip and port stay in sendIp and sendPort; destinations holds only what the
             // ips and ports lists give.
             EXPECT_EQ(c.sendIp, "127.0.0.1");
             EXPECT_EQ(c.sendPort, 5001);
             EXPECT_TRUE(c.destinations.empty());
         }},
        {"SingleDestinationBadIp", "[UDP SEND]\nip = 1.2.3\nport = 5001\n" + kController, false,
         "[UDP SEND] ip or port error.\n"},
        {"SingleDestinationPort65535", "[UDP SEND]\nip = 1.2.3.4\nport = 65535\n" + kController, false,
         "[UDP SEND] ip or port error.\n"},
        {"SingleDestinationPort65534", "[UDP SEND]\nip = 1.2.3.4\nport = 65534\n" + kController, true, ""},
        {"SingleDestinationNegativePort", "[UDP SEND]\nip = 1.2.3.4\nport = -1\n" + kController, false,
         "[UDP SEND] ip or port error.\n"},
        {"SingleDestinationPortAbsent", "[UDP SEND]\nip = nonsense\n" + kController, true, ""},
        {"SingleDestinationIpAbsent", "[UDP SEND]\nport = 99999\n" + kController, true, ""},
        {"IpsCountMismatch", "[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n" + kController, false,
         "[UDP SEND] ips count dont match ports count.\n"},
        {"IpsWithoutPorts", "[UDP SEND]\nips = 1.2.3.4\n" + kController, false,
         "[UDP SEND] ips count dont match ports count.\n"},
        {"IpsBlankAfterComma", "[UDP SEND]\nips = 1.2.3.4, 5.6.7.8\nports = 1,2\n" + kController, false,
         "[UDP SEND] ips or ports error.\n",
         [](const RelayConfig& c) {
             ASSERT_EQ(c.destinations.size(), 1u);  // appended before the failure, kept
             EXPECT_EQ(c.destinations[0].ip, "1.2.3.4");
         }},
        {"PortsList65535", "[UDP SEND]\nips = 1.2.3.4\nports = 65535\n" + kController, false,
         "[UDP SEND] ips or ports error.\n"},
        {"PortsListZero", "[UDP SEND]\nips = 1.2.3.4\nports = 0\n" + kController, false,
         "[UDP SEND] ips or ports error.\n"},
        {"PortsListHex", "[UDP SEND]\nips = 1.2.3.4\nports = 0x10\n" + kController, false,
         "[UDP SEND] ips or ports error.\n"},
        {"PortsListWord", "[UDP SEND]\nips = 1.2.3.4,1.2.3.5\nports = 5000,abc\n" + kController, false,
         "[UDP SEND] ips or ports error.\n"},
        {"DestinationsBuilt", "[UDP SEND]\nips = 127.0.0.1,999.0.0.1\nports = 65534,6000\n" + kController, true, "",
         [](const RelayConfig& c) {
             ASSERT_EQ(c.destinations.size(), 2u);
             EXPECT_EQ(c.destinations[0].ip, "127.0.0.1");
             EXPECT_EQ(c.destinations[0].port, 65534);
             EXPECT_EQ(c.destinations[1].ip, "999.0.0.1");
             EXPECT_EQ(c.destinations[1].port, 6000);
         }},
        {"IpsKeyTwice", "[UDP SEND]\nips = 1.2.3.4\nips = 5.6.7.8\nports = 1\n" + kController, false,
         "[UDP SEND] ips or ports error.\n",
         [](const RelayConfig& c) { EXPECT_EQ(c.sendIps, std::vector<std::string>{"1.2.3.4\n5.6.7.8"}); }},
        {"SendCheckedBeforeViewer",
         "[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[FixedViewer]\nenable = 1\npos = 1\n" + kController, false,
         "[UDP SEND] ips count dont match ports count.\n"},
        {"ViewerTwoPositions", "[FixedViewer]\nenable = 1\npos = 1,2\nrot = x\n" + kController, true,
         "[FixedViewer] pos error.\n", [](const RelayConfig& c) { EXPECT_EQ(c.viewerEnable, 0); }},
        {"ViewerNoPosition", "[FixedViewer]\nenable = 1\n" + kViewerRot + kController, true,
         "[FixedViewer] pos error.\n"},
        {"ViewerTwoLetters", "[FixedViewer]\nenable = 1\npos = a,1,b\n" + kViewerRot + kController, true,
         "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\n",
         [](const RelayConfig& c) { EXPECT_EQ(c.viewerEnable, 0); }},
        {"ViewerEightRotations", "[FixedViewer]\nenable = 1\npos = 0,1600,0\nrot = 1,0,0,0,1,0,0,0\n" + kController,
         true, "[FixedViewer] pos error.\n"},
        {"ViewerBadNumberForms",
         "[FixedViewer]\nenable = 1\npos = 0,1600,0\nrot = +1,.5,1.,1e3,0,0,0,0,1\n" + kController, true,
         "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\n"
         "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\n"},
        {"ViewerGood", "[FixedViewer]\nenable = 1\npos = -0.25,10,0\nrot = 1,0,0,0,-1.5,0,0,0,1\n" + kController, true,
         "",
         [](const RelayConfig& c) {
             // pos stays as its texts, not converted to numbers.
             EXPECT_EQ(c.viewerEnable, 1);
             EXPECT_EQ(c.viewerPos, (std::vector<std::string>{"-0.25", "10", "0"}));
             // rot keeps all nine entries; negative and fractional ones such as -1.5 are accepted.
             EXPECT_EQ(c.viewerRot.size(), 9u);
         }},
        {"ViewerEnableWord", "[FixedViewer]\nenable = yes\npos = 1\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.viewerEnable, 0); }},
        {"ViewerEnableTwo", "[FixedViewer]\nenable = 2\npos = 1\n" + kController, true, ""},
        {"ViewerErrorThenControllerFailure", "[FixedViewer]\nenable = 1\npos = 1\n", false,
         "[FixedViewer] pos error.\n[COM PORT] ports error: entry 1 names no serial port.\n"},
        {"ComLowerCase", "[COM PORT]\nports = com3\n[BODYIDS]\nART = 1\n", true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.comPorts, std::vector<std::string>{"com3"}); }},
        {"ComZero", "[COM PORT]\nports = COM0\n[BODYIDS]\nART = 1\n", false,
         "[COM PORT] ports error: \"COM0\" is not a serial port (COM and a number, or a device path).\n"},
        {"ComLetter", "[COM PORT]\nports = COMX\n[BODYIDS]\nART = 1\n", false,
         "[COM PORT] ports error: \"COMX\" is not a serial port (COM and a number, or a device path).\n"},
        {"ComAlone", "[COM PORT]\nports = COM\n[BODYIDS]\nART = 1\n", false,
         "[COM PORT] ports error: \"COM\" is not a serial port (COM and a number, or a device path).\n"},
        {"ComNumberThenLetter", "[COM PORT]\nports = COM3A\n[BODYIDS]\nART = 1\n", true, ""},
        {"ComEmptyEntry", "[COM PORT]\nports = COM3,\n[BODYIDS]\nART = 1,2\n", false,
         "[COM PORT] ports error: entry 2 names no serial port.\n"},
        {"DevicePath", "[COM PORT]\nports = /dev/ttyUSB0,/dev/serial/by-id/usb-x\n[BODYIDS]\nART = 1,2\n", true, ""},
        {"RelativeDevicePath", "[COM PORT]\nports = dev/ttyUSB0\n[BODYIDS]\nART = 1\n", false,
         "[COM PORT] ports error: \"dev/ttyUSB0\" is not a serial port (COM and a number, or a device path).\n"},
        {"BodyIdZero", "[COM PORT]\nports = COM1,COM2\n[BODYIDS]\nART = 1,0\n", false,
         "[BODYIDS] ART error: entry 2 is 0; body ids count from 1.\n"},
        {"BodyIdsMoreThanPorts", "[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1,2\n", false,
         "[COM PORT] ports count (1) dont match [BODYIDS] ART count (2).\n"},
        {"OneSource", kController + "[SRC_IDS]\nART = 4\n[DEST_ID]\nART = 5\n", true, "",
         [](const RelayConfig& c) { EXPECT_FALSE(c.switchEnabled); }},
        {"TwoSourcesNoDestination", kController + "[SRC_IDS]\nART = 4,6\n", true, "",
         [](const RelayConfig& c) { EXPECT_FALSE(c.switchEnabled); }},
        {"TwoSourcesWithDestination", kController + "[SRC_IDS]\nART = 4,6\n[DEST_ID]\nART = 5\n", true, "",
         [](const RelayConfig& c) {
             // Switching needs two or more nonzero sources and a destination id; the selection
             // starts at the first source with the viewer off.
             EXPECT_TRUE(c.switchEnabled);
             EXPECT_EQ(c.srcIds, (std::vector<std::int32_t>{4, 6}));
             EXPECT_EQ(c.destId, 5);
             EXPECT_EQ(c.selection.srcIndex.load(), 0u);
             EXPECT_FALSE(c.selection.viewerActive.load());
         }},
        {"SourceZero", kController + "[SRC_IDS]\nART = 4,0\n[DEST_ID]\nART = 5\n", true, "",
         [](const RelayConfig& c) { EXPECT_FALSE(c.switchEnabled); }},
        // Integers beyond 32 bits keep to the range's ends instead of wrapping.
        {"SendPortBeyond32Bits", "[UDP SEND]\nip = 1.2.3.4\nport = 4294972297\n" + kController, false,
         "[UDP SEND] ip or port error.\n", [](const RelayConfig& c) { EXPECT_EQ(c.sendPort, 2147483647); }},
        {"SendPortBelow32Bits", "[UDP SEND]\nip = 1.2.3.4\nport = -4294962295\n" + kController, false,
         "[UDP SEND] ip or port error.\n", [](const RelayConfig& c) { EXPECT_EQ(c.sendPort, -2147483647 - 1); }},
        {"ViewerEnableBeyond32Bits", "[FixedViewer]\nenable = 4294967297\npos = 1\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.viewerEnable, 2147483647); }},
        {"DestinationIdBeyond32Bits", kController + "[SRC_IDS]\nART = 4,6\n[DEST_ID]\nART = 0x100000000\n", true, "",
         [](const RelayConfig& c) {
             // 0x100000000 is 4294967296, held at 2147483647 instead of wrapping to 0, so
             // switching stays on.
             EXPECT_EQ(c.destId, 2147483647);
             EXPECT_TRUE(c.switchEnabled);
         }},
        {"ListeningPortBeyond32Bits", "[UDP LISTENING]\nport = 99999999999999999999\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.listenPort, 2147483647); }},
        {"MulticastAndCommandSenders",
         "[UDP LISTENING]\nip = 239.1.2.3\ncommandips = 10.0.0.1,10.0.0.2\n[UDP SEND]\nttl = 5\n" + kController, true,
         "",
         [](const RelayConfig& c) {
             // commandips is split at commas into the senders commands are taken from.
             EXPECT_EQ(c.listenIp, "239.1.2.3");
             EXPECT_EQ(c.commandIps, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
             EXPECT_EQ(c.sendTtl, 5);
         }},
        {"MulticastDefaults", kController, true, "",
         [](const RelayConfig& c) {
             // Left out, these keys give no group, no sender list and a ttl of 1.
             EXPECT_TRUE(c.listenIp.empty());
             EXPECT_TRUE(c.commandIps.empty());
             EXPECT_EQ(c.sendTtl, 1);
         }},
        // A hop count the system cannot take is said at start, not dropped
        // in silence; 0 and 255 are the ends of the range.
        {"TtlAboveRange", "[UDP SEND]\nttl = 300\n" + kController, false,
         "[UDP SEND] ttl error: 300 is not 0 to 255.\n", [](const RelayConfig&) {}},
        {"TtlNegative", "[UDP SEND]\nttl = -1\n" + kController, false, "[UDP SEND] ttl error: -1 is not 0 to 255.\n",
         [](const RelayConfig&) {}},
        {"TtlRangeEnds", "[UDP SEND]\nttl = 255\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.sendTtl, 255); }},
        {"TtlZero", "[UDP SEND]\nttl = 0\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.sendTtl, 0); }},
        {"Interfaces",
         "[UDP LISTENING]\ninterface = 10.1.0.5\nmaxrate = 240\n[UDP SEND]\ninterface = 10.1.0.6\n" + kController, true,
         "",
         [](const RelayConfig& c) {
             EXPECT_EQ(c.listenInterface, "10.1.0.5");
             EXPECT_EQ(c.sendInterface, "10.1.0.6");
             EXPECT_EQ(c.maxRate, 240);
         }},
        {"InterfaceDefaults", kController, true, "",
         [](const RelayConfig& c) {
             // Absent interfaces stay empty, and maxrate 0 means no limit.
             EXPECT_TRUE(c.listenInterface.empty());
             EXPECT_TRUE(c.sendInterface.empty());
             EXPECT_EQ(c.maxRate, 0);
         }},
        {"ListeningInterfaceNotAnAddress", "[UDP LISTENING]\ninterface = eth1\n" + kController, false,
         "[UDP LISTENING] interface error: not an IPv4 address.\n", [](const RelayConfig&) {}},
        {"SendInterfaceNotAnAddress", "[UDP SEND]\ninterface = 10.0.0\n" + kController, false,
         "[UDP SEND] interface error: not an IPv4 address.\n", [](const RelayConfig&) {}},
        {"MaxRateNegative", "[UDP LISTENING]\nmaxrate = -5\n" + kController, false,
         "[UDP LISTENING] maxrate error: frames a second, 0 for no limit.\n", [](const RelayConfig&) {}},
        // The keys this relay added take exactly what they will be used as.
        {"InterfaceLeadingZeros", "[UDP LISTENING]\ninterface = 192.168.001.5\n" + kController, false,
         "[UDP LISTENING] interface error: not an IPv4 address.\n"},
        {"InterfaceGroupBeyond255", "[UDP LISTENING]\ninterface = 999.1.1.1\n" + kController, false,
         "[UDP LISTENING] interface error: not an IPv4 address.\n"},
        {"SendInterfaceGroupBeyond255", "[UDP SEND]\ninterface = 10.0.0.256\n" + kController, false,
         "[UDP SEND] interface error: not an IPv4 address.\n"},
        {"CommandSenderNotAnAddress", "[UDP LISTENING]\ncommandips = 127.0.0.1,10.0.0.01\n" + kController, false,
         "[UDP LISTENING] commandips error: \"10.0.0.01\" is not an IPv4 address.\n"},
        {"MaxRateWithWords", "[UDP LISTENING]\nmaxrate = 5 a second\n" + kController, false,
         "[UDP LISTENING] maxrate error: \"5 a second\" is not a whole number.\n"},
        {"MaxRateHex", "[UDP LISTENING]\nmaxrate = 0x10\n" + kController, false,
         "[UDP LISTENING] maxrate error: \"0x10\" is not a whole number.\n"},
        {"TtlWord", "[UDP SEND]\nttl = five\n" + kController, false,
         "[UDP SEND] ttl error: \"five\" is not a whole number.\n"},
        {"StatusFraction", kController + "[General]\nstatus = 2.5\n", false,
         "[General] status error: \"2.5\" is not a whole number.\n"},
        {"AddedNumbersExact",
         "[UDP LISTENING]\nmaxrate = 0\n[UDP SEND]\nttl = 32\n[General]\nstatus = -1\n" + kController, true, "",
         [](const RelayConfig& c) {
             // maxrate 0 and status -1 are accepted as written, while a negative maxrate is
             // refused.
             EXPECT_EQ(c.maxRate, 0);
             EXPECT_EQ(c.sendTtl, 32);
             EXPECT_EQ(c.status, -1);
         }},
        {"AddedNumberBeyond32Bits", "[UDP LISTENING]\nmaxrate = 99999999999999999999\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.maxRate, 2147483647); }},
        {"HexListeningPort", "[UDP LISTENING]\nip = 10.0.0.1\nport = 0x1F90\n" + kController, true, "",
         [](const RelayConfig& c) { EXPECT_EQ(c.listenPort, 8080); }},
        {"NamesIgnoreCaseAndComments",
         "\xEF\xBB\xBF; relay\n[udp listening]\nPORT = 7000 ; the port\n# controllers\n[com port]\nPorts : COM3\n"
         "[bodyids]\nart = 1\n",
         true, "", [](const RelayConfig& c) { EXPECT_EQ(c.listenPort, 7000); }},
        {"LongLine",
         [] {
             std::string ips = "[UDP SEND]\nips = ";
             std::string ports = "ports = ";
             for (int i = 0; i < 900; ++i) {
                 ips += (i ? "," : "") + std::string("10.0.0.") + std::to_string(i % 250);
                 ports += (i ? "," : "") + std::to_string(1000 + i);
             }
             return ips + "\n" + ports + "\n" + kController;
         }(),
         true, "",
         [](const RelayConfig& c) {
             // Repeated addresses are kept, one destination for each pair.
             ASSERT_EQ(c.destinations.size(), 900u);
             // The last pair has port 1000 + 899 = 1899.
             EXPECT_EQ(c.destinations.back().port, 1899);
         }},
    };
}

// The table runs once for each row through LoadsAndValidates.
class RelayConfigTable : public testing::TestWithParam<ConfigCase> {};

TEST_P(RelayConfigTable, LoadsAndValidates) {
    const ConfigCase& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "config.ini";
    // Without file nothing is written, so the loader finds no config.ini in the fresh folder.
    if (c.file) writeFile(file, *c.file);
    RelayConfig config;
    // The loader's returned text is not looked at here; the table compares only what validate
    // writes.
    loadRelayConfig(config, file.string());
    // validate writes its error lines to this stream, which takes the place of standard output.
    std::ostringstream out;
    EXPECT_EQ(config.validate(out), c.valid);
    EXPECT_EQ(out.str(), c.output);
    // Fields are checked whatever the verdict, so failing rows can show what was kept.
    c.check(config);
}

// The row name becomes the test's name, such as Table/RelayConfigTable.LoadsAndValidates/NoFile,
// so each name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RelayConfigTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(RelayConfig, UnreadableFileIsNamedWithItsReason) {
    TempDir dir;
    RelayConfig config;
    const std::string missing = (dir.path() / "config.ini").string();
    // An unreadable file gives its path and the system's reason; a file that was read gives an
    // empty text.
    EXPECT_EQ(loadRelayConfig(config, missing), "cannot read " + missing + ": No such file or directory");
    writeFile(dir.path() / "config.ini", kController);
    // The same path, now written, reads with no message.
    EXPECT_EQ(loadRelayConfig(config, missing), "");
    // A malformed line is skipped, as before: the file was read.
    writeFile(dir.path() / "config.ini", "no section line\n" + kController);
    // A line outside any section is skipped and the rest still loads; the message stays empty.
    EXPECT_EQ(loadRelayConfig(config, missing), "");
}

TEST(RelayConfig, BundledExampleIsValid) {
    RelayConfig config;
    // RELAY_EXAMPLE_CONFIG is the path of the example file shipped with the relay; it must load,
    // validate without a line and keep these values.
    loadRelayConfig(config, RELAY_EXAMPLE_CONFIG);
    std::ostringstream out;
    EXPECT_TRUE(config.validate(out));
    EXPECT_EQ(out.str(), "");
    // The shipped file listens on 5000, switches sources and has the fixed viewer on.
    EXPECT_EQ(config.listenPort, 5000);
    // Shipped so that commands come from the relay's own PC only.
    EXPECT_EQ(config.commandIps, std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(config.switchEnabled);
    EXPECT_EQ(config.viewerEnable, 1);
}

// The addresses as validate reads them, once, for the relay to use: the
// destinations named as the status line names them, in sending order, then
// the listening group, the interfaces and the command senders.
std::string describe(const RelayEndpoints& endpoints) {
    std::string text = "to";
    for (const Ipv4Endpoint& d : endpoints.destinations) text += " " + formatEndpoint(d);
    if (endpoints.destinations.empty()) text += " none";
    // An address that is not set prints as -.
    const auto optional = [](const std::optional<std::uint32_t>& a) { return a ? formatIpv4(*a) : "-"; };
    text += "; group " + optional(endpoints.listenGroup) + " on " + optional(endpoints.listenInterface);
    text += "; send from " + optional(endpoints.sendInterface) + "; commands from";
    // any appears only when commands are not restricted; the senders follow either way.
    if (!endpoints.commandsRestricted) text += " any";
    for (const std::uint32_t sender : endpoints.commandSenders) text += " " + formatIpv4(sender);
    return text;
}

// Each row lists the endpoints validate resolves, in the describe format. The single ip and port
// come before the list, addresses that pass the pattern but are no address are dropped, and ports
// read like atoi, so 0010 and a blank before 7 are taken.
TEST(RelayConfig, ValidateReadsTheAddressesOnce) {
    // The tail for a file with no group, interfaces or command senders.
    const std::string nothingElse = "; group - on -; send from -; commands from any";
    const struct {
        const char* what;
        std::string file;
        bool valid;
        std::string endpoints;
    } cases[] = {
        {"single first, then the list",
         "[UDP SEND]\nip = 10.0.0.1\nport = 5001\nips = 10.0.0.2,255.255.255.255\nports = 6000,65534\n", true,
         "to 10.0.0.1:5001 10.0.0.2:6000 255.255.255.255:65534" + nothingElse},
        {"ports read like atoi", "[UDP SEND]\nips = 1.2.3.4,1.2.3.5\nports = 0010, 7\n", true,
         "to 1.2.3.4:10 1.2.3.5:7" + nothingElse},
        {"passing the pattern, not an address: left out",
         "[UDP SEND]\nip = 010.0.0.1\nport = 4000\nips = 999.0.0.1,10.0.0.3\nports = 5000,5001\n", true,
         "to 10.0.0.3:5001" + nothingElse},
        {"an ip without a port sends nowhere", "[UDP SEND]\nip = 10.0.0.1\n", true, "to none" + nothingElse},
        {"group, interfaces and command senders",
         "[UDP LISTENING]\nip = 239.1.2.3\ninterface = 10.1.0.5\ncommandips = 127.0.0.1,10.0.0.9\n"
         "[UDP SEND]\ninterface = 10.1.0.6\n",
         true, "to none; group 239.1.2.3 on 10.1.0.5; send from 10.1.0.6; commands from 127.0.0.1 10.0.0.9"},
        {"a unicast listening ip is no group", "[UDP LISTENING]\nip = 10.0.0.1\n", true, "to none" + nothingElse},
        {"a rejected file leaves them empty",
         "[UDP SEND]\nips = 10.0.0.2,10.0.0.3\nports = 6000\n[UDP LISTENING]\nip = 239.1.2.3\n", false,
         "to none" + nothingElse},
    };
    // Each file gets the controller part appended, so the rest of it alone decides the verdict; a
    // rejected file keeps no endpoints at all, not even its group.
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.path() / "config.ini", c.file + kController);
        RelayConfig config;
        loadRelayConfig(config, (dir.path() / "config.ini").string());
        std::ostringstream out;
        EXPECT_EQ(config.validate(out), c.valid) << c.what;
        EXPECT_EQ(describe(config.endpoints), c.endpoints) << c.what;
    }
}

// The switch's live state is one record; the record's names for it read it.
TEST(RelayConfig, AddressPatternDoesNotLimitGroups) {
    EXPECT_TRUE(isIpAddress("999.0.0.1"));
    EXPECT_TRUE(isIpAddress("0.0.0.0"));
    EXPECT_FALSE(isIpAddress("1.2.3.4 "));
    EXPECT_FALSE(isIpAddress("1.2.3.4\n5.6.7.8"));
    EXPECT_FALSE(isIpAddress("1234.0.0.1"));
    EXPECT_FALSE(isIpAddress("a.b.c.d"));
}

TEST(RelayConfig, ViewerNumberForms) {
    // Long enough that a per-character recursion would overflow any stack.
    const std::string digits(2'000'000, '7');
    // A viewer number is an optional minus and digits, then optionally a dot and more digits; a
    // plus, an exponent, a bare dot, blanks and non-ASCII digits fail, and 007.010 passes with its
    // leading zeros.
    const struct {
        std::string text;
        bool number;
    } cases[] = {
        {"-0.25", true},       {"10", true},
        {"0", true},           {"-3", true},
        {"1.5", true},         {"007.010", true},
        {"+1", false},         {".5", false},
        {"1.", false},         {"1e3", false},
        {"", false},           {"-", false},
        {"-.5", false},        {"--1", false},
        {"1.2.3", false},      {"1 ", false},
        {" 1", false},         {"1,5", false},
        {"1\n", false},        {std::string("1\0", 2), false},
        {"\xd9\xa3", false},  // an Arabic-Indic digit
        {digits, true},        {"-" + digits + "." + digits, true},
        {digits + "x", false}, {digits + ".", false},
    };
    // Only the first 20 characters and the length are printed, so the two-million-digit rows do
    // not fill the log.
    for (const auto& c : cases)
        EXPECT_EQ(isViewerNumber(c.text), c.number) << c.text.substr(0, 20) << " (" << c.text.size() << " chars)";
}

}  // namespace
