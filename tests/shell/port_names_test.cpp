// The port-name rules every platform's port source shares: natural order of
// the port list and the COM name inside a device's friendly name.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/port_names.h"
#include "text/wide_text.h"

using namespace tessaly::shell;

namespace {

TEST(NaturalOrder, DigitRunsCompareByValue) {
    const std::vector<std::pair<std::wstring, std::wstring>> ordered = {
        {L"ttyS2", L"ttyS10"},
        {L"COM2", L"COM10"},
        {L"ttyACM9", L"ttyS0"},
        {L"ttyUSB0", L"ttyUSB00"},
        {L"a", L"a1"},
        {L"x9y", L"x10a"},
        {L"/dev/ttyUSB1", L"/dev/ttyUSB1a"},
    };
    for (const auto& [low, high] : ordered) {
        EXPECT_TRUE(naturalLess(low, high)) << toUtf8(low) << " < " << toUtf8(high);
        EXPECT_FALSE(naturalLess(high, low)) << toUtf8(high) << " < " << toUtf8(low);
    }
    EXPECT_FALSE(naturalLess(L"ttyS1", L"ttyS1"));
}

TEST(FriendlyName, PortIsTheTextInsideTheFirstComParentheses) {
    const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> cases = {
        {L"USB Serial Device (COM7)", L"COM7"},
        {L"Bluetooth Link (COM12)", L"COM12"},
        {L"Prolific USB-to-Serial Comm Port (COM3) (extra)", L"COM3"},
        {L"(COM1)", L"COM1"},
        {L"Adapter (COM4 with no end", std::nullopt},
        {L"Modem (LPT1)", std::nullopt},
        {L"Port (com5)", std::nullopt},  // case matters, as for the port names
        {L"(CO", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& [friendly, port] : cases) EXPECT_EQ(portFromFriendlyName(friendly), port) << toUtf8(friendly);
}

}  // namespace

namespace {

TEST(AdapterIdentity, FromTheDeviceInstanceId) {
    const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> cases = {
        {L"USB\\VID_0403&PID_6001\\A50285BI", L"0403:6001:A50285BI"},
        {L"usb\\vid_10c4&pid_ea60\\0001", L"10C4:EA60:0001"},
        {L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", L"0403:6001:A50285BIA"},
        {L"USB\\VID_2341&PID_0043\\85736323838351F0E1C1", L"2341:0043:85736323838351F0E1C1"},
        // No serial number: Windows makes the last part up.
        {L"USB\\VID_1A86&PID_7523\\5&2E5F1B2&0&2", std::nullopt},
        // An interface of a composite device.
        {L"USB\\VID_2341&PID_8036&MI_00\\6&3A1B2C&0&0000", std::nullopt},
        // Not USB, or malformed.
        {L"ACPI\\PNP0501\\1", std::nullopt},
        {L"USB\\VID_04&PID_6001\\X", std::nullopt},
        {L"USB\\VID_0403&PID_60G1\\X", std::nullopt},
        {L"USB\\VID_0403&PID_6001\\", std::nullopt},
        {L"USB\\VID_0403&PID_6001", std::nullopt},
        {L"FTDIBUS\\VID_0403+PID_6001\\0000", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& [instance, identity] : cases)
        EXPECT_EQ(adapterIdentityFromInstanceId(instance), identity) << toUtf8(instance);
}

TEST(AdapterIdentity, FollowedPortDecision) {
    const std::wstring pad = L"0403:6001:A50285BI";
    const std::vector<PortIdentity> moved = {{L"COM3", L""}, {L"COM9", pad}};
    const std::vector<PortIdentity> stayed = {{L"COM7", pad}, {L"COM9", L"10C4:EA60:0001"}};
    const std::vector<PortIdentity> twice = {{L"COM8", pad}, {L"COM9", pad}};
    const std::vector<PortIdentity> none = {{L"COM3", L""}};
    const std::vector<PortIdentity> nameTaken = {{L"COM7", L"10C4:EA60:0001"}, {L"COM9", pad}};
    const std::vector<PortIdentity> nameTakenNoSerial = {{L"COM7", L""}, {L"COM9", pad}};
    const std::vector<PortIdentity> twiceOneHere = {{L"COM7", pad}, {L"COM9", pad}};
    struct Case {
        std::wstring configured;
        std::wstring adapter;
        const std::vector<PortIdentity>* present;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {L"COM7", pad, &moved, L"COM9"},        // the adapter came back as COM9
        {L"COM7", pad, &stayed, std::nullopt},  // its port is still there
        {L"COM7", pad, &twice, std::nullopt},   // two ports claim the identity
        {L"COM7", pad, &none, std::nullopt},    // the adapter is absent
        {L"COM7", pad, &nameTaken, L"COM9"},    // another adapter has its old name
        // Its port is still there and nothing says whose adapter is behind it.
        {L"COM7", pad, &nameTakenNoSerial, std::nullopt},
        {L"COM7", pad, &twiceOneHere, std::nullopt},
        {L"COM7", L"", &moved, std::nullopt},  // no identity remembered
        {L"/dev/ttyUSB0", L"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<PortIdentity> empty;
        EXPECT_EQ(followedPort(c.configured, c.adapter, c.present ? *c.present : empty, false), c.expected)
            << toUtf8(c.configured) << " " << toUtf8(c.adapter);
    }
    // The configured name is present although not listed (a by-id link, a
    // lookup): it stays, as a listed one would.
    EXPECT_EQ(followedPort(L"COM7", pad, moved, true), std::nullopt);
    EXPECT_EQ(followedPort(L"COM7", pad, nameTaken, true), std::optional<std::wstring>(L"COM9"));
    // A newcomer with the same serial number while the device's port is
    // still there, whatever the system tells of the two.
    const std::vector<PortIdentity> newcomer = {{L"COM7", L""}, {L"COM9", pad}};
    EXPECT_EQ(followedPort(L"COM7", pad, newcomer, true), std::nullopt);
    EXPECT_EQ(followedPort(L"COM7", pad, twiceOneHere, true), std::nullopt);
    const std::vector<PortIdentity> linux = {{L"/dev/ttyUSB1", L"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
                                             {L"/dev/ttyS4", L""}};
    EXPECT_EQ(followedPort(L"/dev/ttyUSB0", L"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", linux, false),
              std::optional<std::wstring>(L"/dev/ttyUSB1"));
}

TEST(AdapterIdentity, OfAComPortDevice) {
    struct Case {
        std::wstring friendly;
        std::wstring instance;
        std::optional<PortIdentity> expected;
    };
    const Case cases[] = {
        {L"USB Serial Port (COM9)", L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
         PortIdentity{L"COM9", L"0403:6001:A50285BIA"}},
        {L"USB-SERIAL CH340 (COM4)", L"USB\\VID_1A86&PID_7523\\5&2E5F1B2&0&2", PortIdentity{L"COM4", L""}},
        {L"Communications Port (COM1)", L"ACPI\\PNP0501\\1", PortIdentity{L"COM1", L""}},
        {L"USB Serial Device", L"USB\\VID_2341&PID_0043\\85736323838351F0E1C1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(comPortIdentity(c.friendly, c.instance), c.expected) << toUtf8(c.friendly);
}

// A Ports-class device names its port in its PortName value; printer ports
// and names that are no COM port are no identity.
TEST(AdapterIdentity, OfAPortsClassDevice) {
    struct Case {
        std::wstring portName;
        std::wstring instance;
        std::optional<PortIdentity> expected;
    };
    const Case cases[] = {
        {L"COM9", L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", PortIdentity{L"COM9", L"0403:6001:A50285BIA"}},
        {L"COM12", L"USB\\VID_10C4&PID_EA60\\0001", PortIdentity{L"COM12", L"10C4:EA60:0001"}},
        {L"COM4", L"USB\\VID_1A86&PID_7523\\5&2E5F1B2&0&2", PortIdentity{L"COM4", L""}},
        {L"COM3", L"", PortIdentity{L"COM3", L""}},
        {L"LPT1", L"ACPI\\PNP0401\\0", std::nullopt},
        {L"COM", L"", std::nullopt},
        {L"COMX", L"", std::nullopt},
        {L"", L"USB\\VID_0403&PID_6001\\A50285BI", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(portsClassIdentity(c.portName, c.instance), c.expected) << toUtf8(c.portName);
}

// The Ports class's answer wins; the interface walk adds only ports it lacks.
TEST(AdapterIdentity, PortsOfTheSecondWalkAreAddedOnce) {
    const std::vector<PortIdentity> ports = {{L"COM9", L"0403:6001:A50285BIA"}, {L"COM3", L""}};
    const std::vector<PortIdentity> interfaces = {
        {L"COM9", L""}, {L"COM20", L"2341:0043:85736323838351F0E1C1"}, {L"COM20", L""}};
    EXPECT_EQ(withPortsOf(ports, interfaces),
              (std::vector<PortIdentity>{
                  {L"COM9", L"0403:6001:A50285BIA"}, {L"COM3", L""}, {L"COM20", L"2341:0043:85736323838351F0E1C1"}}));
    EXPECT_EQ(withPortsOf({}, interfaces),
              (std::vector<PortIdentity>{{L"COM9", L""}, {L"COM20", L"2341:0043:85736323838351F0E1C1"}}));
}

}  // namespace
