// UDP socket on Windows (Winsock 2.2). A receive sleeps on the socket's read
// event and a wake-up event, so that the socket's owner can be stopped.
// Winsock has no call that sends to many addresses at once: one sendto per
// destination. Nothing here knows the frame format.
#include "relay/tracking/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace skerrit::tracking {

struct UdpSocket::State {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT ready = WSA_INVALID_EVENT;  // set by Winsock when a datagram can be read
    HANDLE wake = nullptr;               // set by stop(); stays set

    ~State() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        if (ready != WSA_INVALID_EVENT) ::WSACloseEvent(ready);
        if (wake != nullptr) ::CloseHandle(wake);
    }
};

NetworkStart startNetworking() {
    // Never ended: the relay uses the network until the process ends.
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0 ? NetworkStart::Started : NetworkStart::Failed;
}

UdpSocket::UdpSocket() : state_(std::make_unique<State>()) {}

// The state closes the handles; a moved-from object holds none.
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&& other) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept = default;

bool UdpSocket::isOpen() const { return state_ && state_->socket != INVALID_SOCKET; }

namespace {

// The system's text for Winsock's last error, without its line end.
void sayWhy(std::string* reason) {
    if (reason == nullptr) return;
    const int code = ::WSAGetLastError();
    char text[512] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string why(text, length);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
    *reason = why.empty() ? "error " + std::to_string(code) : why;
}

}  // namespace

UdpSocket::OpenResult UdpSocket::open(std::uint16_t port, std::string* reason) {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        sayWhy(reason);
        return OpenResult::SocketFailed;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        sayWhy(reason);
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
    // Selecting the read event also makes the socket non-blocking: a receive
    // that finds nothing sleeps on the event and the wake-up instead.
    const WSAEVENT ready = ::WSACreateEvent();
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == WSA_INVALID_EVENT || wake == nullptr || ::WSAEventSelect(s, ready, FD_READ) != 0) {
        if (ready != WSA_INVALID_EVENT) ::WSACloseEvent(ready);
        if (wake != nullptr) ::CloseHandle(wake);
        ::closesocket(s);
        return OpenResult::SocketFailed;
    }
    state_->socket = s;
    state_->ready = ready;
    state_->wake = wake;
    return OpenResult::Ok;
}

bool UdpSocket::setMulticastTtl(int ttl) {
    const DWORD value = static_cast<DWORD>(ttl);
    return isOpen() && ::setsockopt(state_->socket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&value),
                                    sizeof value) == 0;
}

bool UdpSocket::setMulticastInterface(std::uint32_t interfaceAddress) {
    in_addr address{};
    address.s_addr = interfaceAddress;
    return isOpen() && ::setsockopt(state_->socket, IPPROTO_IP, IP_MULTICAST_IF,
                                    reinterpret_cast<const char*>(&address), sizeof address) == 0;
}

bool UdpSocket::joinGroup(std::uint32_t group, std::uint32_t interfaceAddress) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = interfaceAddress;
    return isOpen() && ::setsockopt(state_->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                    reinterpret_cast<const char*>(&request), sizeof request) == 0;
}

bool isLocalAddress(std::uint32_t address) {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::closesocket(s);
    return bound;
}

UdpSocket::ReceiveResult UdpSocket::receive(char* buffer, std::size_t size, std::size_t& received,
                                            std::uint32_t& sender) {
    received = 0;
    sender = 0;
    if (!isOpen()) return ReceiveResult::Failed;
    State& state = *state_;
    const int wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    for (;;) {
        if (::WaitForSingleObject(state.wake, 0) == WAIT_OBJECT_0) return ReceiveResult::Stopped;
        // Reset before reading: a datagram that arrives after a read found
        // nothing sets the event again (the read re-arms FD_READ), so the
        // wait below never sleeps past it.
        ::WSAResetEvent(state.ready);
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(state.socket, buffer, wanted, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n >= 0) {
            received = static_cast<std::size_t>(n);
            sender = from.sin_addr.s_addr;
            return ReceiveResult::Received;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return ReceiveResult::Failed;
        HANDLE waits[2] = {state.ready, state.wake};
        const DWORD waited = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (waited == WAIT_OBJECT_0 + 1) return ReceiveResult::Stopped;
        if (waited != WAIT_OBJECT_0) return ReceiveResult::Failed;
    }
}

std::size_t UdpSocket::sendToAll(std::string_view data, std::span<const Ipv4Endpoint> endpoints,
                                 std::span<std::uint8_t> failedFlags) {
    for (std::uint8_t& flag : failedFlags) flag = isOpen() ? 0 : 1;
    if (!isOpen()) return endpoints.size();
    const int length = data.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(data.size());
    std::size_t failed = 0;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const Ipv4Endpoint& endpoint = endpoints[i];
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(endpoint.port);
        address.sin_addr.s_addr = endpoint.address;
        if (::sendto(state_->socket, data.data(), length, 0, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address) == SOCKET_ERROR) {
            if (i < failedFlags.size()) failedFlags[i] = 1;
            ++failed;
        }
    }
    return failed;
}

void UdpSocket::stop() {
    if (state_ && state_->wake != nullptr) ::SetEvent(state_->wake);
}

}  // namespace skerrit::tracking
