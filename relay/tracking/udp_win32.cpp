// UDP socket on Windows (Winsock 2.2). A receive sleeps on the socket's read
// event and a wake-up event, so that the socket's owner can be stopped;
// nothing here knows the frame format.
#include "udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace {

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }
HANDLE eventOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}

NetworkStart startNetworking()
{
    // Never ended: the relay uses the network until the process ends.
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0 ? NetworkStart::Started : NetworkStart::Failed;
}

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
    if (handle_ != -1)
        ::closesocket(socketOf(handle_));
    if (wakeHandle_ != -1)
        ::CloseHandle(eventOf(wakeHandle_));
}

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
    // A datagram refused by a destination must not fail later receives
    // (WSAECONNRESET); the relay keeps listening.
    BOOL reportReset = FALSE;
    DWORD ignored = 0;
    ::WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12), &reportReset, sizeof reportReset, nullptr, 0, &ignored, nullptr, nullptr);
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    handle_ = static_cast<std::intptr_t>(s);
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wakeHandle_ = wake != nullptr ? reinterpret_cast<std::intptr_t>(wake) : -1;
    return OpenResult::Ok;
}

std::uint16_t UdpSocket::localPort() const
{
    sockaddr_in address{};
    int length = sizeof address;
    if (handle_ == -1 || ::getsockname(socketOf(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

UdpSocket::ReceiveResult UdpSocket::receive(char* buffer, std::size_t size, std::size_t& received)
{
    received = 0;
    if (handle_ == -1)
        return ReceiveResult::Failed;
    const SOCKET s = socketOf(handle_);
    const int wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    for (;;) {
        if (wakeHandle_ != -1 && ::WaitForSingleObject(eventOf(wakeHandle_), 0) == WAIT_OBJECT_0)
            return ReceiveResult::Stopped;
        sockaddr_in sender{};
        int senderLength = sizeof sender;
        const int n = ::recvfrom(s, buffer, wanted, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n >= 0) {
            received = static_cast<std::size_t>(n);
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
            HANDLE waits[2] = {ready, eventOf(wakeHandle_)};
            waited = ::WaitForMultipleObjects(wakeHandle_ != -1 ? 2 : 1, waits, FALSE, INFINITE);
            ::WSAEventSelect(s, nullptr, 0);
        }
        ::WSACloseEvent(ready);
        if (waited == WAIT_OBJECT_0 + 1)
            return ReceiveResult::Stopped;
        if (waited != WAIT_OBJECT_0)
            return ReceiveResult::Failed;
    }
}

void UdpSocket::sendTo(std::string_view data, const Ipv4Endpoint& endpoint)
{
    if (handle_ == -1)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = endpoint.address;
    const int length = data.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(data.size());
    ::sendto(socketOf(handle_), data.data(), length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

void UdpSocket::stop()
{
    if (wakeHandle_ != -1)
        ::SetEvent(eventOf(wakeHandle_));
}
