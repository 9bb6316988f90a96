// POSIX implementation of the tools' UDP socket. Depends on nothing but the C library.
#include "tools/common/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <ctime>
#include <unistd.h>
#include <utility>

#include "tools/common/numbers.h"

namespace tools {
namespace {

bool toAddress(const Endpoint& e, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(e.port);
    const std::string host = e.host == "localhost" ? "127.0.0.1" : e.host;
    return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

}  // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text, bool allowZeroPort) {
    Endpoint e{"127.0.0.1", 0};
    std::string_view portText = text;
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        e.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
        if (e.host.empty()) return std::nullopt;
    }
    const auto port = parseInteger(portText, allowZeroPort ? 0 : 1, 65535);
    if (!port) return std::nullopt;
    e.port = static_cast<std::uint16_t>(*port);
    sockaddr_in probe{};
    if (!toAddress(e, probe)) return std::nullopt;
    return e;
}

std::optional<UdpSocket> UdpSocket::open(std::string& error) {
    // SOCK_NONBLOCK keeps sends and receives from blocking. SOCK_CLOEXEC keeps the descriptor out
    // of programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // On failure, the error text is set together with the empty result, so the caller can report
    // why the socket could not be created.
    if (fd < 0) {
        error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    return UdpSocket(fd);
}

// The moved-from object is left holding -1, so its destructor closes nothing and only this object
// owns the descriptor.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), hasPeer_(other.hasPeer_), boundPort_(other.boundPort_) {
    std::memcpy(peer_, other.peer_, sizeof peer_);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed so it does not leak. The self check keeps x =
        // std::move(x) from closing its own socket.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        hasPeer_ = other.hasPeer_;
        boundPort_ = other.boundPort_;
        std::memcpy(peer_, other.peer_, sizeof peer_);
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpSocket::bind(const Endpoint& at, std::string& error) {
    sockaddr_in a{};
    if (!toAddress(at, a)) {
        error = "not an IPv4 address: " + at.host;
        return false;
    }
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot bind " + at.host + ":" + std::to_string(at.port) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool UdpSocket::setPeer(const Endpoint& to, std::string& error) {
    static_assert(sizeof(sockaddr_in) <= sizeof peer_);
    sockaddr_in a{};
    if (!toAddress(to, a)) {
        error = "not an IPv4 address: " + to.host;
        return false;
    }
    std::memcpy(peer_, &a, sizeof a);
    hasPeer_ = true;
    return true;
}

bool UdpSocket::send(std::string_view bytes) {
    // Without a prior setPeer nothing is sent. A short send and a -1 result both count as failure.
    // MSG_NOSIGNAL keeps the send from raising SIGPIPE.
    if (!hasPeer_) return false;
    sockaddr_in a{};
    std::memcpy(&a, peer_, sizeof a);
    const auto n =
        ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n == static_cast<ssize_t>(bytes.size());
}

bool UdpSocket::sendTo(const Endpoint& to, std::string_view bytes) {
    sockaddr_in a{};
    if (!toAddress(to, a)) return false;
    const auto n =
        ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n == static_cast<ssize_t>(bytes.size());
}

long UdpSocket::receive(std::span<char> buffer) {
    // Returns at once. An empty queue and a real error both give -1. A datagram longer than the
    // buffer is cut to the buffer's size and the rest is discarded.
    const auto n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    return n < 0 ? -1 : static_cast<long>(n);
}

bool UdpSocket::enableArrivalDetails(std::string& error) {
    const int on = 1;
    // Both options must succeed. The local port is read once and cached here, because the packet
    // info does not carry it, so bind() has to come first or the cached port stays 0.
    if (::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        error = std::string("cannot ask for arrival details: ") + std::strerror(errno);
        return false;
    }
    boundPort_ = localPort();
    return true;
}

long UdpSocket::receive(std::span<char> buffer, Arrival& arrival) {
    sockaddr_in from{};
    iovec data{buffer.data(), buffer.size()};
    // The buffer is sized for exactly one packet-info message and one time stamp message, and
    // aligned so that the CMSG macros can walk it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const auto n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    if (n < 0) return -1;
    // Resetting first means a detail whose control message is missing reads 0 rather than a value
    // left from an earlier datagram.
    arrival = Arrival{};
    arrival.sourceAddress = ntohl(from.sin_addr.s_addr);
    arrival.sourcePort = ntohs(from.sin_port);
    arrival.destinationPort = boundPort_;
    bool stamped = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // The data is copied out rather than cast in place, because the control data need not
            // be aligned for the struct.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            arrival.destinationAddress = ntohl(info.ipi_addr.s_addr);
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
            timespec at{};
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            // For example, tv_sec 2 and tv_nsec 5 give 2000000005. The 64-bit multiply keeps
            // seconds in the billions from overflowing.
            arrival.wallClockNs = std::int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec;
            stamped = true;
        }
    }
    // When no kernel time stamp is attached, for example because arrival details were never
    // enabled, the time of reading is used instead; it is later than the real arrival by however
    // long the datagram was queued.
    if (!stamped) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        arrival.wallClockNs = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }
    return static_cast<long>(n);
}

// Reports the port the system actually bound, which after binding to port 0 is the port it chose.
std::uint16_t UdpSocket::localPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

}  // namespace tools
