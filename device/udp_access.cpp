// Who may reach a UDP device: see udp_access.h.
#include "device/udp_access.h"

#include "device/udp_socket.h"

#include <algorithm>

#include <bit>

namespace tessaly::device {

namespace {

// Strips only spaces and tabs from both ends, so a newline or other whitespace stays in the text
// and makes the parse fail.
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::uint32_t> parseIpv4Text(std::wstring_view text) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= text.size() || text[i] != L'.') return std::nullopt;
            ++i;
        }
        const std::size_t start = i;
        std::uint32_t number = 0;
        // Reads at most three digits per group, so in "0100.0.0.1" the fourth digit is left unread
        // and the dot test rejects it; a leading zero as in "010" is read as 10.
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && i - start < 3)
            number = number * 10 + static_cast<std::uint32_t>(text[i++] - L'0');
        // Rejects an empty group, as in "1..2.3", and a group such as "256".
        if (i == start || number > 255) return std::nullopt;
        value = value << 8 | number;
    }
    // Rejects anything after the fourth group, such as a ":80" port or a fifth group.
    if (i != text.size()) return std::nullopt;
    // Network byte order: the four groups in memory order.
    if constexpr (std::endian::native == std::endian::little)
        value = (value >> 24) | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | (value << 24);
    return value;
}

// An empty bind text keeps address 0 and valid true; text that does not parse sets
// bindAddressValid false and leaves the address 0.
UdpAccess udpAccessOf(std::wstring_view bindAddress, std::wstring_view allowedSenders) {
    UdpAccess access;
    bindAddress = trimmed(bindAddress);
    if (!bindAddress.empty()) {
        const std::optional<std::uint32_t> address = parseIpv4Text(bindAddress);
        access.bindAddressValid = address.has_value();
        access.bindAddress = address.value_or(0);
    }
    allowedSenders = trimmed(allowedSenders);
    if (!allowedSenders.empty()) {
        // Any non-empty list turns off anySender even if no entry parses, so "abc" admits nobody.
        access.anySender = false;
        while (!allowedSenders.empty()) {
            const std::size_t comma = allowedSenders.find(L',');
            const std::wstring_view entry = trimmed(allowedSenders.substr(0, comma));
            // Entries that do not parse are dropped without a word, and duplicates are kept.
            if (const std::optional<std::uint32_t> address = parseIpv4Text(entry)) access.senders.push_back(*address);
            if (comma == std::wstring_view::npos) break;
            allowedSenders.remove_prefix(comma + 1);
        }
    }
    return access;
}

// The sender check of the socket, the same on every platform.
void UdpSocket::allowOnly(std::vector<std::uint32_t> senders) {
    // Once called, anySender_ stays false, so an empty vector refuses every sender.
    anySender_ = false;
    senders_ = std::move(senders);
}

bool UdpSocket::allowed(std::uint32_t sender) const {
    // Linear search over values in network byte order, the same form parseIpv4Text returns.
    return anySender_ || std::find(senders_.begin(), senders_.end(), sender) != senders_.end();
}

}  // namespace tessaly::device
