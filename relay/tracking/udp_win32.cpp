// UDP socket on Windows (Winsock 2.2). A receive sleeps on the socket's read
// event and a wake-up event, so that the socket's owner can be stopped.
// Winsock has no call that sends to many addresses at once: one sendto per
// destination. Nothing here knows the frame format.
#include "udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

struct UdpSocket::State {
    SOCKET socket = INVALID_SOCKET;
    HANDLE wake = nullptr;
};

NetworkStart startNetworking()
{
    // Never ended: the relay uses the network until the process ends.
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0 ? NetworkStart::Started : NetworkStart::Failed;
}

UdpSocket::UdpSocket() : state_(std::make_unique<State>()) {}

UdpSocket::~UdpSocket()
{
    if (!state_)
        return;
    if (state_->socket != INVALID_SOCKET)
        ::closesocket(state_->socket);
    if (state_->wake != nullptr)
        ::CloseHandle(state_->wake);
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept = default;

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    if (this != &other) {
        UdpSocket old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

bool UdpSocket::isOpen() const { return state_ && state_->socket != INVALID_SOCKET; }

UdpSocket::OpenResult UdpSocket::open(std::uint16_t port)
{
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return OpenResult::SocketFailed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        ::closesocket(s);
        return OpenResult::BindFailed;
    }
    const int wanted = kReceiveBufferBytes;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
    // A datagram refused by a destination must not fail later receives
    // (WSAECONNRESET); the relay keeps listening.
    BOOL reportReset = FALSE;
    DWORD ignored = 0;
    ::WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12), &reportReset, sizeof reportReset, nullptr, 0, &ignored, nullptr, nullptr);
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    state_->socket = s;
    state_->wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return OpenResult::Ok;
}

bool UdpSocket::setMulticastTtl(int ttl)
{
    const DWORD value = static_cast<DWORD>(ttl);
    return isOpen()
        && ::setsockopt(state_->socket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

bool UdpSocket::joinGroup(std::uint32_t group)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return isOpen()
        && ::setsockopt(state_->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                        sizeof request) == 0;
}

UdpSocket::ReceiveResult UdpSocket::receive(char* buffer, std::size_t size, std::size_t& received,
                                            std::uint32_t& sender)
{
    received = 0;
    sender = 0;
    if (!isOpen())
        return ReceiveResult::Failed;
    const SOCKET s = state_->socket;
    const HANDLE wake = state_->wake;
    const int wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    for (;;) {
        if (wake != nullptr && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0)
            return ReceiveResult::Stopped;
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(s, buffer, wanted, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n >= 0) {
            received = static_cast<std::size_t>(n);
            sender = from.sin_addr.s_addr;
            return ReceiveResult::Received;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return ReceiveResult::Failed;

        // Nothing queued: sleep until a datagram or the wake-up. The read
        // event is set at once when a datagram is already waiting.
        const WSAEVENT ready = ::WSACreateEvent();
        if (ready == WSA_INVALID_EVENT)
            return ReceiveResult::Failed;
        DWORD waited = WAIT_FAILED;
        if (::WSAEventSelect(s, ready, FD_READ) == 0) {
            HANDLE waits[2] = {ready, wake};
            waited = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, waits, FALSE, INFINITE);
            ::WSAEventSelect(s, nullptr, 0);
        }
        ::WSACloseEvent(ready);
        if (waited == WAIT_OBJECT_0 + 1)
            return ReceiveResult::Stopped;
        if (waited != WAIT_OBJECT_0)
            return ReceiveResult::Failed;
    }
}

std::size_t UdpSocket::sendToAll(std::string_view data, std::span<const Ipv4Endpoint> endpoints)
{
    if (!isOpen())
        return endpoints.size();
    const int length = data.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(data.size());
    std::size_t failed = 0;
    for (const Ipv4Endpoint& endpoint : endpoints) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(endpoint.port);
        address.sin_addr.s_addr = endpoint.address;
        if (::sendto(state_->socket, data.data(), length, 0, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address) == SOCKET_ERROR)
            ++failed;
    }
    return failed;
}

void UdpSocket::stop()
{
    if (state_ && state_->wake != nullptr)
        ::SetEvent(state_->wake);
}
