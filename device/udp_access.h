// Who may reach a UDP device: the local address its socket binds (empty: all
// of them) and the senders whose datagrams it takes (empty: anyone), from
// the device's UdpBindAddress and UdpAllowedSenders settings. Text in,
// addresses out; platform-free. Must never depend on the decoder, the vJoy
// binding or the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaly::device {

// A dotted-quad IPv4 address (four groups of 0 to 255, no blanks) in network
// byte order, or nothing.
std::optional<std::uint32_t> parseIpv4Text(std::wstring_view text);

struct UdpAccess {
    std::uint32_t bindAddress = 0;       // network byte order; 0: every local address
    bool bindAddressValid = true;        // false: the setting names no address (the device fails to open)
    bool anySender = true;               // no UdpAllowedSenders setting
    std::vector<std::uint32_t> senders;  // network byte order; a list that names nothing valid lets no one in
};

// `bindAddress`: empty, or one address. `allowedSenders`: empty, or
// addresses separated by commas (blanks around them ignored).
UdpAccess udpAccessOf(std::wstring_view bindAddress, std::wstring_view allowedSenders);

}  // namespace tessaly::device
