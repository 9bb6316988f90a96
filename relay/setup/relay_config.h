// RelayConfig: the relay's one configuration record, its validation and the
// address check. Platform-free; never depends on I/O other than the stream it
// is given for its texts, nor on the file format (see config_loader.h).
// Constant once validate has run: the only live state it holds is the
// switch's `selection`, whose threading rule is in selection_state.h.
#pragma once

#include "relay/controller/selection_state.h"
#include "relay/tracking/ipv4_address.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace skerrit::setup {

struct Destination {
    std::string ip;         // as written in the file
    std::int32_t port = 0;  // 1 to 65534
};

// The addresses of the record as the relay uses them, read from their texts
// once, by validate: no thread reads an address as text again. Addresses
// are in network byte order, as ipv4_address.h makes them.
struct RelayEndpoints {
    // Where every frame goes, in sending order: [UDP SEND] ip and port first,
    // then ips and ports entry for entry. An address that passes the check but
    // does not convert (999.0.0.1) is left out: sent to 0.0.0.0 it would
    // reach the local host.
    std::vector<tracking::Ipv4Endpoint> destinations;
    // [UDP LISTENING] ip when it is a multicast group; nothing when it is not.
    std::optional<std::uint32_t> listenGroup;
    // [UDP LISTENING] and [UDP SEND] interface; nothing: the system's choice.
    std::optional<std::uint32_t> listenInterface;
    std::optional<std::uint32_t> sendInterface;
    // True when [UDP LISTENING] commandips was given: commands then act only
    // from `commandSenders`, even when none of its entries converted.
    bool commandsRestricted = false;
    std::vector<std::uint32_t> commandSenders;
};

struct RelayConfig {
    // The switch's live state. First, so that the two read-only views below
    // refer to a member that already exists.
    controller::SelectionState selection;

    std::int32_t listenPort = 0;
    // [UDP LISTENING] ip: only a multicast group (224.0.0.0/4) has an effect,
    // which is to join that group on the listening port.
    std::string listenIp;
    // [UDP LISTENING] commandips: when not empty, "exit" and "commexit" act
    // only when they come from one of these addresses.
    std::vector<std::string> commandIps;
    // [UDP LISTENING] interface: address of the local interface on which the
    // group is joined; empty: the system's choice.
    std::string listenInterface;
    // [UDP LISTENING] maxrate: frames a second relayed at most, the rest
    // dropped; 0: no limit.
    std::int32_t maxRate = 0;
    std::string sendIp;
    std::int32_t sendPort = 0;
    std::int32_t sendTtl = 1;  // [UDP SEND] ttl: hops of datagrams sent to a multicast group
    // [UDP SEND] interface: address of the local interface that multicast
    // frames leave from; empty: the system's choice.
    std::string sendInterface;
    std::vector<Destination> destinations;  // built by validate
    std::vector<std::string> sendIps;
    std::vector<std::string> sendPorts;
    std::int32_t viewerEnable = 0;
    std::vector<std::string> viewerPos;
    std::vector<std::string> viewerRot;
    std::vector<std::string> comPorts;
    std::vector<std::int32_t> bodyIds;
    std::vector<std::int32_t> srcIds;
    bool switchEnabled = false;
    std::int32_t destId = 0;
    // [General] status: seconds between status lines; 0 (or less) turns them off.
    std::int32_t status = 10;
    // Values of the keys above that were not exactly a whole number, each
    // as the line that says so; validate reports the first.
    std::vector<std::string> valueErrors;
    // Built by validate when the record is usable; empty before.
    RelayEndpoints endpoints;

    // Checks the values, builds `destinations` and `endpoints` and writes the
    // texts of what is wrong to `out`. True when the record is usable. Main
    // thread only, before any other thread starts.
    bool validate(std::ostream& out);

private:
    bool addedKeysValid(std::ostream& out) const;
    bool controllersValid(std::ostream& out) const;
};

// The addresses of `config` read from its texts (see RelayEndpoints); what
// validate stores in `endpoints`.
RelayEndpoints resolveEndpoints(const RelayConfig& config);

// The destinations in sending order: the single one first, then the list.
// Entries whose address text does not convert are left out.
std::vector<tracking::Ipv4Endpoint> buildDestinationList(const RelayConfig& config);

// True when the text is an IPv4 address exactly as it will be used: four
// groups of 0 to 255 without leading zeros (192.168.001.5 and 999.1.1.1 are
// not).
bool isExactAddress(std::string_view text);

// True when the whole text is four groups of one to three digits joined by
// points (the value of a group is not limited).
bool isIpAddress(std::string_view text);

// True when the whole text is an optional minus, digits, and optionally a
// point followed by digits.
bool isViewerNumber(std::string_view text);

// True when a controller entry names a serial port: COM followed by a number
// greater than 0 (any letter case), or an absolute device path.
bool isSerialPortName(std::string_view name);

}  // namespace skerrit::setup
