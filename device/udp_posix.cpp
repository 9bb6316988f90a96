// POSIX UDP port: an IPv4 datagram socket bound to 0.0.0.0, received with
// poll() on the socket and the stop signal together.
// Must never depend on the decoder, the vJoy binding or the window.
#include "device/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace tessaly::device {

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      anySender_(std::exchange(other.anySender_, true)),
      senders_(std::move(other.senders_)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        anySender_ = std::exchange(other.anySender_, true);
        senders_ = std::move(other.senders_);
    }
    return *this;
}

bool UdpSocket::isOpen() const { return handle_ >= 0; }

void UdpSocket::close() {
    if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

UdpSetup UdpSocket::open(std::uint16_t port, std::uint32_t bindAddress) {
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return UdpSetup::SocketFailed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = bindAddress;
    address.sin_port = htons(port);
    // No SO_REUSEADDR: a port held by another socket must fail as in use.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? UdpSetup::AddressInUse : UdpSetup::BindFailed;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return UdpSetup::ConfigFailed;
    }
    handle_ = fd;
    return UdpSetup::Ok;
}

std::uint16_t UdpSocket::localPort() const {
    if (handle_ < 0) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

UdpReceiveResult UdpSocket::receive(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs) {
    if (handle_ < 0) {
        if (stop.waitFor(timeoutMs)) return {UdpReceiveOutcome::Stopped, 0};
        return {UdpReceiveOutcome::TimedOut, 0};
    }
    const int fd = static_cast<int>(handle_);
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{static_cast<int>(stop.nativeHandle()), POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return {UdpReceiveOutcome::TimedOut, 0};
    if (ready < 0) {
        // poll itself failed (no memory): pause a millisecond instead of spinning.
        if (stop.waitFor(1)) return {UdpReceiveOutcome::Stopped, 0};
        return {UdpReceiveOutcome::Skipped, 0};
    }
    if (fds[1].revents != 0) return {UdpReceiveOutcome::Stopped, 0};
    // MSG_TRUNC makes the answer the datagram's full length, so an oversized
    // one is recognised and dropped rather than decoded cut short.
    ssize_t got;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    do {
        fromLength = sizeof from;
        got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (got < 0 && errno == EINTR);
    if (got <= 0 || static_cast<std::size_t>(got) > buffer.size()) return {UdpReceiveOutcome::Skipped, 0};
    if (!allowed(from.sin_addr.s_addr)) return {UdpReceiveOutcome::Skipped, 0};
    return {UdpReceiveOutcome::Data, static_cast<std::size_t>(got)};
}

}  // namespace tessaly::device
