// Loopback UDP sockets of the relay tests on POSIX systems.
#include "tests/relay/relay_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace relaytest {

// Nothing needs starting before sockets here, so the text that precedes the relay's socket line is
// empty.
std::string networkStartText() { return ""; }

UdpPeer::UdpPeer(std::uint32_t host) {
    // SOCK_CLOEXEC keeps the descriptor out of any program the test process later starts with
    // exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from the {} initialiser, so bind takes a port the system picks, read back
    // below.
    address.sin_addr.s_addr = htonl(host);
    // A failed socket() and a failed bind() end in the same throw; the descriptor is closed first
    // only when one was made.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    handle_ = fd;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // getsockname reports the chosen port in network order: port 5000 arrives as bytes 0x13 0x88
    // and ntohs gives 5000.
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { ::close(static_cast<int>(handle_)); }

void UdpPeer::sendTo(std::uint16_t port, const std::string& data) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::sendto(static_cast<int>(handle_), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
}

std::optional<std::string> UdpPeer::receive(std::chrono::milliseconds timeout, std::uint32_t* fromHost) const {
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    // poll gives 0 on time-out and -1 on error; both return nothing.
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    // 70000 bytes is more than any IPv4 UDP payload, so one recvfrom takes a datagram whole; the
    // string is then cut to n.
    std::string data(70000, '\0');
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(static_cast<int>(handle_), data.data(), data.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    // Written only when a datagram arrived, so *fromHost keeps its old value otherwise.
    if (fromHost != nullptr) *fromHost = ntohl(from.sin_addr.s_addr);
    return data;
}

GroupMember::GroupMember(const char* group, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot create a socket");
    handle_ = fd;
    // SO_REUSEADDR lets several members bind the same port; IP_RECVTTL asks for each datagram's
    // TTL as a control message.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ip_mreq request{};
    ::inet_pton(AF_INET, group, &request.imr_multiaddr);
    // joined_ is true only if bind and the membership both succeed; when bind fails the membership
    // is not tried, and the socket stays open for the destructor either way.
    joined_ = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

GroupMember::~GroupMember() { ::close(static_cast<int>(handle_)); }

std::optional<std::pair<std::string, int>> GroupMember::receive(std::chrono::milliseconds timeout) const {
    const int fd = static_cast<int>(handle_);
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::string data(70000, '\0');
    iovec part{data.data(), data.size()};
    // Room for the TTL control message, aligned so CMSG_FIRSTHDR can read the header in place.
    alignas(cmsghdr) char control[64];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, 0);
    if (n < 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    // The hop limit stays -1 when no IP_TTL control message is found.
    int ttl = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    }
    return std::make_pair(data, ttl);
}

void sendToGroup(const char* group, std::uint16_t port, const std::string& data) {
    // A fresh unbound socket per call, closed after its one send; the system picks the source
    // port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, group, &address.sin_addr);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
}

}  // namespace relaytest
