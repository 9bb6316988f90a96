// A UDP socket for the tools: send to and receive from IPv4 endpoints on loopback
// or the local network. Knows nothing of frames or controllers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

// An IPv4 address given as dotted-quad text (or "localhost") and a port.
struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};

// Parses "HOST:PORT" or a bare "PORT" (host then defaults to 127.0.0.1).
// Port 0 is accepted only when allowZeroPort is true (for binding).
std::optional<Endpoint> parseEndpoint(std::string_view text, bool allowZeroPort = false);

// Where a received datagram came from and went to (host byte order), and when
// it arrived (nanoseconds since 1970, the system's time stamp where it gives one).
struct Arrival {
    std::uint32_t sourceAddress = 0;
    std::uint16_t sourcePort = 0;
    std::uint32_t destinationAddress = 0;
    std::uint16_t destinationPort = 0;
    std::int64_t wallClockNs = 0;
};

// One IPv4 datagram socket. Movable, not copyable; closed by its destructor.
// Used by one thread at a time.
class UdpSocket {
public:
    // Creates an unbound socket; nullopt with error() text when the system refuses.
    static std::optional<UdpSocket> open(std::string& error);

    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    // Binds to host:port (port 0 lets the system choose). False with error text on failure.
    bool bind(const Endpoint& at, std::string& error);
    // Remembers the destination of send(); false when the host text is not an IPv4 address.
    bool setPeer(const Endpoint& to, std::string& error);
    // Sends one datagram to the peer; false when the system refused it (for
    // example no listener on a loopback port). Never blocks for long.
    bool send(std::string_view bytes);
    bool sendTo(const Endpoint& to, std::string_view bytes);
    // Receives one datagram into buffer without waiting; returns its size, or -1
    // when nothing is queued or the receive failed.
    long receive(std::span<char> buffer);
    // Asks the system to tell each datagram's destination address and arrival
    // time; after bind(), needed by receive(buffer, arrival). False with error text when refused.
    bool enableArrivalDetails(std::string& error);
    // As receive(buffer), also filling in `arrival`.
    long receive(std::span<char> buffer, Arrival& arrival);
    // The bound local port (after bind), 0 when unknown.
    std::uint16_t localPort() const;
    int fd() const { return fd_; }

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool hasPeer_ = false;
    std::uint16_t boundPort_ = 0;  // known once arrival details are on
    unsigned char peer_[16] = {};  // a sockaddr_in, kept opaque here
};

}  // namespace tools
