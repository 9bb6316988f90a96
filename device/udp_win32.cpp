// Windows UDP port: Winsock 2.2, an IPv4 datagram socket bound to 0.0.0.0,
// non-blocking; a receive waits on the socket's read event and the stop
// signal together. Each open socket holds one Winsock start, ended when it
// closes, so several devices can come and go independently.
// Must never depend on the decoder, the vJoy binding or the window.
#include "device/udp_socket.h"

#include <winsock2.h>
#include <windows.h>

#include <utility>

namespace tessaly::device {

namespace {

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

constexpr std::intptr_t kClosed = -1;  // INVALID_SOCKET as stored

}  // namespace

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      anySender_(std::exchange(other.anySender_, true)),
      senders_(std::move(other.senders_)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kClosed);
        anySender_ = std::exchange(other.anySender_, true);
        senders_ = std::move(other.senders_);
    }
    return *this;
}

bool UdpSocket::isOpen() const { return handle_ != kClosed; }

void UdpSocket::close() {
    if (handle_ == kClosed) return;
    ::closesocket(socketOf(std::exchange(handle_, kClosed)));
    ::WSACleanup();
}

UdpSetup UdpSocket::open(std::uint16_t port, std::uint32_t bindAddress) {
    close();
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return UdpSetup::StartFailed;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        ::WSACleanup();
        return UdpSetup::SocketFailed;
    }
    // Without this, another socket with SO_REUSEADDR could share the port.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = bindAddress;
    address.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSACleanup();
        // Another socket holding the port exclusively answers access denied.
        return error == WSAEADDRINUSE || error == WSAEACCES ? UdpSetup::AddressInUse : UdpSetup::BindFailed;
    }
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        ::closesocket(s);
        ::WSACleanup();
        return UdpSetup::ConfigFailed;
    }
    handle_ = static_cast<std::intptr_t>(s);
    return UdpSetup::Ok;
}

std::uint16_t UdpSocket::localPort() const {
    if (handle_ == kClosed) return 0;
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(socketOf(handle_), reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) return 0;
    return ntohs(address.sin_port);
}

UdpReceiveResult UdpSocket::receive(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs) {
    if (handle_ == kClosed) {
        if (stop.waitFor(timeoutMs)) return {UdpReceiveOutcome::Stopped, 0};
        return {UdpReceiveOutcome::TimedOut, 0};
    }
    const SOCKET s = socketOf(handle_);
    const int size = buffer.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(buffer.size());
    for (;;) {
        if (stop.waitFor(0)) return {UdpReceiveOutcome::Stopped, 0};
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int got = ::recvfrom(s, reinterpret_cast<char*>(buffer.data()), size, 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got > 0 && !allowed(from.sin_addr.s_addr)) return {UdpReceiveOutcome::Skipped, 0};
        if (got > 0) return {UdpReceiveOutcome::Data, static_cast<std::size_t>(got)};
        const int error = got == 0 ? 0 : ::WSAGetLastError();
        // WSAEMSGSIZE: a datagram longer than the buffer, dropped.
        if (error != WSAEWOULDBLOCK) return {UdpReceiveOutcome::Skipped, 0};

        // Nothing waiting: sleep until a datagram or the stop signal. The
        // read event is set at once when a datagram is already queued.
        const WSAEVENT ready = ::WSACreateEvent();
        if (ready == WSA_INVALID_EVENT) {
            if (stop.waitFor(1)) return {UdpReceiveOutcome::Stopped, 0};
            return {UdpReceiveOutcome::Skipped, 0};
        }
        DWORD waited = WAIT_FAILED;
        if (::WSAEventSelect(s, ready, FD_READ) == 0) {
            const HANDLE waits[2] = {ready, reinterpret_cast<HANDLE>(stop.nativeHandle())};
            waited =
                ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
            ::WSAEventSelect(s, nullptr, 0);
        }
        ::WSACloseEvent(ready);
        // WSAEventSelect leaves the socket non-blocking, as it was.
        if (waited == WAIT_OBJECT_0 + 1) return {UdpReceiveOutcome::Stopped, 0};
        if (waited == WAIT_TIMEOUT) return {UdpReceiveOutcome::TimedOut, 0};
        if (waited != WAIT_OBJECT_0) {
            if (stop.waitFor(1)) return {UdpReceiveOutcome::Stopped, 0};
            return {UdpReceiveOutcome::Skipped, 0};
        }
    }
}

}  // namespace tessaly::device
