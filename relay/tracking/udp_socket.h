// The relay's UDP socket: IPv4, bound to all local addresses. The contract is
// the same everywhere; one implementation file per platform (udp_posix.cpp,
// udp_win32.cpp). After set-up one thread receives and sends; stop() may come
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "relay/tracking/ipv4_address.h"

namespace skerrit::tracking {

// Whether the platform's socket library had to be started, and how that went.
enum class NetworkStart { NotNeeded, Started, Failed };
NetworkStart startNetworking();

// True when `address` (network byte order) belongs to this machine: a UDP
// socket can be bound to it (loopback, an interface's address, a broadcast
// address on some systems). Needs the network started.
bool isLocalAddress(std::uint32_t address);

// One UDP socket; closed by its destructor. Movable, not copyable.
class UdpSocket {
public:
    enum class OpenResult { Ok, SocketFailed, BindFailed };
    enum class ReceiveResult { Received, Failed, Stopped };

    // The receive buffer asked for: frames queue there while one is relayed.
    // The system may grant less; what it grants is used.
    static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

    UdpSocket();
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket and binds it to 0.0.0.0 and `port` (0: any free port).
    // On failure `reason`, when given, receives the system's text for it.
    OpenResult open(std::uint16_t port, std::string* reason = nullptr);
    bool isOpen() const;

    // Multicast: the hop limit of datagrams sent to groups, the local
    // interface they leave from, and joining a group on one interface. An
    // interface is given by its address (network byte order); 0 leaves the
    // choice to the system. False when refused.
    bool setMulticastTtl(int ttl);
    bool setMulticastInterface(std::uint32_t interfaceAddress);
    bool joinGroup(std::uint32_t group, std::uint32_t interfaceAddress = 0);

    // Waits without time-out for one datagram and puts it in `buffer`;
    // `sender` is the address it came from (network byte order). Stopped once
    // stop() was called.
    ReceiveResult receive(char* buffer, std::size_t size, std::size_t& received, std::uint32_t& sender);

    // Sends one datagram to every endpoint, in order, in as few system calls
    // as the platform allows. Returns how many endpoints it could not reach;
    // when `failed` is given (one flag per endpoint), sets the flag of each
    // of them and clears the others.
    // `endpoints` must stay the same list from call to call (it is prepared once).
    std::size_t sendToAll(std::string_view data, std::span<const Ipv4Endpoint> endpoints,
                          std::span<std::uint8_t> failed = {});

    // Ends the current and every later receive. Any thread.
    void stop();

private:
    struct State;  // the system's handles and the prepared sends
    std::unique_ptr<State> state_;
};

}  // namespace skerrit::tracking
