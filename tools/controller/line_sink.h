// Where the simulated controller's bytes go: a pseudo-terminal it creates (as a
// serial port would be) or a UDP destination. Implementations are per platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/udp_socket.h"

namespace tools {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Writes all bytes or none; false when they could not be delivered now
    // (nobody reading and the buffer full, or the system refused).
    virtual bool write(std::string_view bytes) = 0;
    // A descriptor to watch for readability, or -1; drain() is called when it is.
    virtual int eventFd() const { return -1; }
    virtual void drain() {}
    // Bytes written but not yet taken by the reader (0 when unknown). Closing a
    // pseudo-terminal discards them, so a tool that ends waits a little for this.
    virtual long pending() const { return 0; }
    // Where the bytes go, for the user.
    virtual std::string describe() const = 0;
};

// A new pseudo-terminal in raw mode; the reading program opens slavePath().
// When linkPath is not empty a symbolic link of that name points at the slave
// while the sink lives (an existing symbolic link is replaced, any other file
// is an error).
std::unique_ptr<LineSink> openPtySink(const std::string& linkPath, std::string& slavePath, std::string& error);

// Every write becomes one datagram to `to`.
std::unique_ptr<LineSink> openUdpSink(const Endpoint& to, std::string& error);

}  // namespace tools
