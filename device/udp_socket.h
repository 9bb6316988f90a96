// A local UDP port for the reader thread: bound to 0.0.0.0, received with a
// wait that also ends on the stop signal. One file per platform implements it
// (udp_posix.cpp, udp_win32.cpp). Must never depend on the decoder, the
// vJoy binding or the window.
//
// Threading: a socket belongs to one thread at a time (the reader thread
// while it runs, the stopping thread after the join).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/stop_signal.h"

namespace tessaly::device {

enum class UdpSetup {
    Ok,
    StartFailed,   // the platform's socket library could not start
    SocketFailed,  // no socket
    AddressInUse,  // bind: the port is taken
    BindFailed,    // bind: any other reason
    ConfigFailed,  // switching to non-blocking failed
};

enum class UdpReceiveOutcome {
    Data,      // one datagram of length bytes
    Stopped,   // the stop signal was raised
    Skipped,   // an empty or too long datagram, or a passing error: nothing to decode
    TimedOut,  // nothing arrived within the time-out
};

struct UdpReceiveResult {
    UdpReceiveOutcome outcome;
    std::size_t length;
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Closes a socket left from before, then creates, binds to
    // bindAddress:port (network byte order; 0 is 0.0.0.0, every local
    // address) and makes it non-blocking. Anything but Ok leaves it closed.
    UdpSetup open(std::uint16_t port, std::uint32_t bindAddress = 0);
    void close();
    bool isOpen() const;
    // The bound port (0 when closed).
    std::uint16_t localPort() const;

    // Datagrams from other senders than these (network byte order) are
    // dropped from now on; without a call every sender is taken.
    void allowOnly(std::vector<std::uint32_t> senders);

    // Waits up to timeoutMs (negative: without limit) for one datagram or the
    // stop signal. A datagram longer than the buffer, or from a sender not
    // allowed, is dropped (Skipped). A closed socket waits for the stop signal
    // or the time-out.
    UdpReceiveResult receive(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs = -1);

private:
    bool allowed(std::uint32_t sender) const;

    std::intptr_t handle_ = -1;
    bool anySender_ = true;
    std::vector<std::uint32_t> senders_;
};

}  // namespace tessaly::device
