// Loopback UDP sockets of the relay tests on Windows (Winsock 2.2).
#include "tests/relay/relay_test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cstring>

namespace relaytest {

std::string networkStartText() { return "WSAStartup success ...\n"; }

namespace {

// SOCKET is a pointer-sized unsigned integer, so it fits the intptr_t field and comes back
// unchanged through this cast.
SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

UdpPeer::UdpPeer(std::uint32_t host) {
    // Counted by Winsock: every peer starts it, none ends it (the process does).
    WSADATA data{};
    // MAKEWORD(2, 2) asks for version 2.2; a non-zero return means Winsock did not start and the
    // peer is not built.
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("cannot start Winsock");
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    // INVALID_SOCKET and a failed bind both end in the throw; the socket is closed first only when
    // one was made.
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    handle_ = static_cast<std::intptr_t>(s);
    // Winsock's getsockname takes an int length; it reports the port the system chose for the zero
    // port.
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { ::closesocket(socketOf(handle_)); }

void UdpPeer::sendTo(std::uint16_t port, const std::string& data) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::sendto(socketOf(handle_), data.data(), static_cast<int>(data.size()), 0,
             reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

std::optional<std::string> UdpPeer::receive(std::chrono::milliseconds timeout, std::uint32_t* fromHost) const {
    WSAPOLLFD entry{};
    entry.fd = socketOf(handle_);
    // POLLRDNORM asks to be woken when normal data can be read.
    entry.events = POLLRDNORM;
    // WSAPoll gives 0 on time-out and SOCKET_ERROR, a negative value, on failure; both return
    // nothing.
    if (::WSAPoll(&entry, 1, static_cast<INT>(timeout.count())) <= 0) return std::nullopt;
    std::string data(70000, '\0');
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int n = ::recvfrom(socketOf(handle_), data.data(), static_cast<int>(data.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
    // SOCKET_ERROR is negative, so a failed receive returns nothing.
    if (n < 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    if (fromHost != nullptr) *fromHost = ntohl(from.sin_addr.s_addr);
    return data;
}

GroupMember::GroupMember(const char* group, std::uint16_t port) {
    WSADATA started{};
    // Each member starts Winsock once, just as each UdpPeer does.
    if (::WSAStartup(MAKEWORD(2, 2), &started) != 0) throw std::runtime_error("cannot start Winsock");
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) throw std::runtime_error("cannot create a socket");
    handle_ = static_cast<std::intptr_t>(s);
    // Winsock's setsockopt takes the option value through a char pointer plus its length.
    const DWORD one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    ::setsockopt(s, IPPROTO_IP, IP_RECVTTL, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ip_mreq request{};
    ::InetPtonA(AF_INET, group, &request.imr_multiaddr);
    // As on POSIX, joined_ needs both bind and the membership to succeed; the socket is kept
    // either way.
    joined_ =
        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request), sizeof request) == 0;
}

GroupMember::~GroupMember() { ::closesocket(socketOf(handle_)); }

std::optional<std::pair<std::string, int>> GroupMember::receive(std::chrono::milliseconds timeout) const {
    const SOCKET s = socketOf(handle_);
    WSAPOLLFD entry{};
    entry.fd = s;
    entry.events = POLLRDNORM;
    if (::WSAPoll(&entry, 1, static_cast<INT>(timeout.count())) <= 0) return std::nullopt;
    // Control messages (the hop limit) come only through WSARecvMsg, an
    // extension function that is looked up on the socket.
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG receiveMessage = nullptr;
    DWORD length = 0;
    // The function pointer is looked up again on every receive; a failed lookup returns nothing,
    // as if no datagram came.
    if (::WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &receiveMessage, sizeof receiveMessage,
                   &length, nullptr, nullptr) != 0)
        return std::nullopt;
    std::string data(70000, '\0');
    // WSABUF lists the length before the pointer, the reverse of iovec.
    WSABUF part{static_cast<ULONG>(data.size()), data.data()};
    // Aligned so WSA_CMSG_FIRSTHDR can read the control header in place.
    alignas(WSACMSGHDR) char control[64];
    WSAMSG message{};
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD received = 0;
    // A return of 0 is success; received then holds the datagram's byte count, used to cut data.
    if (receiveMessage(s, &message, &received, nullptr, nullptr) != 0) return std::nullopt;
    data.resize(received);
    // The hop limit stays -1 when no IP_TTL control message is present.
    int ttl = -1;
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, WSA_CMSG_DATA(c), sizeof ttl);
    }
    return std::make_pair(data, ttl);
}

void sendToGroup(const char* group, std::uint16_t port, const std::string& data) {
    // A fresh unbound socket per send, closed right after it.
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::InetPtonA(AF_INET, group, &address.sin_addr);
    ::sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
    ::closesocket(s);
}

}  // namespace relaytest
