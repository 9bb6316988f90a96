// UDP socket on POSIX systems. A receive blocks in the system until a
// datagram arrives; stop() shuts the socket down, which ends it. Sending to
// many destinations is one sendmmsg. Nothing here knows the frame format.
#include "relay/tracking/udp_socket.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skerrit::tracking {

struct UdpSocket::State {
    int fd = -1;
    std::atomic<bool> stopped{false};
    // The prepared sends, one per destination: built once for the list that
    // run() keeps, then only the data pointer changes from frame to frame.
    const Ipv4Endpoint* preparedFor = nullptr;
    std::vector<sockaddr_in> addresses;
    std::vector<iovec> data;
    std::vector<mmsghdr> messages;

    ~State() {
        if (fd >= 0) ::close(fd);
    }
};

NetworkStart startNetworking() { return NetworkStart::NotNeeded; }

UdpSocket::UdpSocket() : state_(std::make_unique<State>()) {}

// The state closes the socket; a moved-from object holds none.
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&& other) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept = default;

bool UdpSocket::isOpen() const { return state_ && state_->fd >= 0; }

namespace {

void sayWhy(std::string* reason) {
    if (reason != nullptr) *reason = std::generic_category().message(errno);
}

}  // namespace

UdpSocket::OpenResult UdpSocket::open(std::uint16_t port, std::string* reason) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        sayWhy(reason);
        return OpenResult::SocketFailed;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        sayWhy(reason);
        ::close(fd);
        return OpenResult::BindFailed;
    }
    // Capped by the system (net.core.rmem_max); a refusal keeps the default.
    const int wanted = kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    state_->fd = fd;
    return OpenResult::Ok;
}

bool UdpSocket::setMulticastTtl(int ttl) {
    return isOpen() && ::setsockopt(state_->fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

bool UdpSocket::setMulticastInterface(std::uint32_t interfaceAddress) {
    in_addr address{};
    address.s_addr = interfaceAddress;
    return isOpen() && ::setsockopt(state_->fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0;
}

bool UdpSocket::joinGroup(std::uint32_t group, std::uint32_t interfaceAddress) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = interfaceAddress;
    return isOpen() && ::setsockopt(state_->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool isLocalAddress(std::uint32_t address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return bound;
}

UdpSocket::ReceiveResult UdpSocket::receive(char* buffer, std::size_t size, std::size_t& received,
                                            std::uint32_t& sender) {
    received = 0;
    sender = 0;
    if (!isOpen()) return ReceiveResult::Failed;
    for (;;) {
        if (state_->stopped.load(std::memory_order_acquire)) return ReceiveResult::Stopped;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(state_->fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A shut-down socket answers at once; the flag says it was stop().
        if (state_->stopped.load(std::memory_order_acquire)) return ReceiveResult::Stopped;
        if (n >= 0) {
            received = static_cast<std::size_t>(n);
            sender = from.sin_addr.s_addr;
            return ReceiveResult::Received;
        }
        if (errno != EINTR) return ReceiveResult::Failed;
    }
}

std::size_t UdpSocket::sendToAll(std::string_view data, std::span<const Ipv4Endpoint> endpoints,
                                 std::span<std::uint8_t> failedFlags) {
    for (std::uint8_t& flag : failedFlags) flag = isOpen() ? 0 : 1;
    if (!isOpen()) return endpoints.size();
    State& s = *state_;
    if (s.preparedFor != endpoints.data() || s.messages.size() != endpoints.size()) {
        s.addresses.assign(endpoints.size(), sockaddr_in{});
        s.data.assign(endpoints.size(), iovec{});
        s.messages.assign(endpoints.size(), mmsghdr{});
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            s.addresses[i].sin_family = AF_INET;
            s.addresses[i].sin_port = htons(endpoints[i].port);
            s.addresses[i].sin_addr.s_addr = endpoints[i].address;
            s.messages[i].msg_hdr.msg_name = &s.addresses[i];
            s.messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            s.messages[i].msg_hdr.msg_iov = &s.data[i];
            s.messages[i].msg_hdr.msg_iovlen = 1;
        }
        s.preparedFor = endpoints.data();
    }
    for (iovec& part : s.data) {
        part.iov_base = const_cast<char*>(data.data());
        part.iov_len = data.size();
    }
    // sendmmsg stops at the first destination that fails: count it and go on
    // with the next, so one bad destination never holds up the others.
    std::size_t failed = 0;
    std::size_t next = 0;
    while (next < s.messages.size()) {
        const int sent =
            ::sendmmsg(s.fd, s.messages.data() + next, static_cast<unsigned>(s.messages.size() - next), MSG_NOSIGNAL);
        if (sent > 0) {
            next += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            if (next < failedFlags.size()) failedFlags[next] = 1;
            ++failed;
            ++next;
        }
    }
    return failed;
}

void UdpSocket::stop() {
    if (!isOpen()) return;
    state_->stopped.store(true, std::memory_order_release);
    // On a socket without a peer this reports ENOTCONN, yet it still wakes
    // a receive that is waiting, which then returns at once.
    ::shutdown(state_->fd, SHUT_RDWR);
}

}  // namespace skerrit::tracking
