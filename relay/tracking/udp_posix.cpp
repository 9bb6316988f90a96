// UDP socket on POSIX systems. A receive blocks in poll() over the socket and
// a wake-up descriptor, so that the socket's owner can be stopped; nothing
// here knows the frame format.
#include "udp_socket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

NetworkStart startNetworking() { return NetworkStart::NotNeeded; }

bool parseIpv4(const std::string& text, std::uint32_t& address)
{
    in_addr converted{};
    if (::inet_pton(AF_INET, text.c_str(), &converted) != 1)
        return false;
    address = converted.s_addr;
    return true;
}

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    if (wakeHandle_ >= 0)
        ::close(static_cast<int>(wakeHandle_));
}

UdpSocket::OpenResult UdpSocket::open(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return OpenResult::SocketFailed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return OpenResult::BindFailed;
    }
    handle_ = fd;
    wakeHandle_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return OpenResult::Ok;
}

std::uint16_t UdpSocket::localPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (handle_ < 0 || ::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

UdpSocket::ReceiveResult UdpSocket::receive(char* buffer, std::size_t size, std::size_t& received)
{
    received = 0;
    if (handle_ < 0)
        return ReceiveResult::Failed;
    for (;;) {
        pollfd entries[2] = {{static_cast<int>(handle_), POLLIN, 0}, {static_cast<int>(wakeHandle_), POLLIN, 0}};
        const nfds_t count = wakeHandle_ >= 0 ? 2 : 1;
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return ReceiveResult::Failed;
        }
        if (count == 2 && (entries[1].revents & POLLIN))
            return ReceiveResult::Stopped;
        if (entries[0].revents == 0)
            continue;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = ::recvfrom(static_cast<int>(handle_), buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                                     &senderLength);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return ReceiveResult::Failed;
        }
        received = static_cast<std::size_t>(n);
        return ReceiveResult::Received;
    }
}

void UdpSocket::sendTo(std::string_view data, const Ipv4Endpoint& endpoint)
{
    if (handle_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = endpoint.address;
    ::sendto(static_cast<int>(handle_), data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
}

void UdpSocket::stop()
{
    if (wakeHandle_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(wakeHandle_), &one, sizeof one);
    }
}
