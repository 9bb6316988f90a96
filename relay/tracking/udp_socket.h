// The relay's UDP socket: IPv4, bound to all local addresses. The contract is
// the same everywhere; one implementation file per platform (udp_posix.cpp).
// After set-up one thread receives and sends; stop() may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>

// Whether the platform's socket library had to be started, and how that went.
enum class NetworkStart { NotNeeded, Started, Failed };
NetworkStart startNetworking();

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;     // host byte order
};

// Converts dotted-quad text to an address; false when it does not convert
// (999.0.0.1, blanks, anything else).
bool parseIpv4(const std::string& text, std::uint32_t& address);

// One UDP socket; closed by its destructor. Movable, not copyable.
class UdpSocket {
public:
    enum class OpenResult { Ok, SocketFailed, BindFailed };
    enum class ReceiveResult { Received, Failed, Stopped };

    UdpSocket();
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)), wakeHandle_(std::exchange(other.wakeHandle_, -1))
    {
    }
    UdpSocket& operator=(UdpSocket&& other) noexcept
    {
        if (this != &other) {
            UdpSocket old(std::move(*this));
            handle_ = std::exchange(other.handle_, -1);
            wakeHandle_ = std::exchange(other.wakeHandle_, -1);
        }
        return *this;
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket and binds it to 0.0.0.0 and `port` (0: any free port).
    OpenResult open(std::uint16_t port);
    bool isOpen() const { return handle_ >= 0; }
    std::uint16_t localPort() const;

    // Waits without time-out for one datagram and puts it in `buffer`.
    // Stopped once stop() was called.
    ReceiveResult receive(char* buffer, std::size_t size, std::size_t& received);

    // Sends one datagram; failures are not reported.
    void sendTo(std::string_view data, const Ipv4Endpoint& endpoint);

    // Ends the current and every later receive. Any thread.
    void stop();

private:
    // The system's handles: descriptors on POSIX; a SOCKET and an event
    // HANDLE on Windows.
    std::intptr_t handle_ = -1;
    std::intptr_t wakeHandle_ = -1;
};
