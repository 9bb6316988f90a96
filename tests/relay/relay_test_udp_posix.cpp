// Loopback UDP sockets of the relay tests on POSIX systems.
#include "relay_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relaytest {

std::string networkStartText() { return ""; }

UdpPeer::UdpPeer()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    handle_ = fd;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { ::close(static_cast<int>(handle_)); }

void UdpPeer::sendTo(std::uint16_t port, const std::string& data) const
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::sendto(static_cast<int>(handle_), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
}

std::optional<std::string> UdpPeer::receive(std::chrono::milliseconds timeout) const
{
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    std::string data(70000, '\0');
    const ssize_t n = ::recv(static_cast<int>(handle_), data.data(), data.size(), 0);
    if (n < 0)
        return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    return data;
}

}
