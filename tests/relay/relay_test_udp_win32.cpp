// Loopback UDP sockets of the relay tests on Windows (Winsock 2.2).
#include "relay_test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace relaytest {

std::string networkStartText() { return "WSAStartup success ...\n"; }

namespace {

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}

UdpPeer::UdpPeer()
{
    // Counted by Winsock: every peer starts it, none ends it (the process does).
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("cannot start Winsock");
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    handle_ = static_cast<std::intptr_t>(s);
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { ::closesocket(socketOf(handle_)); }

void UdpPeer::sendTo(std::uint16_t port, const std::string& data) const
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::sendto(socketOf(handle_), data.data(), static_cast<int>(data.size()), 0,
             reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

std::optional<std::string> UdpPeer::receive(std::chrono::milliseconds timeout) const
{
    WSAPOLLFD entry{};
    entry.fd = socketOf(handle_);
    entry.events = POLLRDNORM;
    if (::WSAPoll(&entry, 1, static_cast<INT>(timeout.count())) <= 0)
        return std::nullopt;
    std::string data(70000, '\0');
    const int n = ::recv(socketOf(handle_), data.data(), static_cast<int>(data.size()), 0);
    if (n < 0)
        return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    return data;
}

}
