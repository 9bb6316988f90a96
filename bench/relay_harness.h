// Runs a real skerrit for measurement: a temporary folder with its config.ini,
// a pseudo-terminal as its controller port, a loopback sink as its one
// destination. Stops it with the exit datagram and removes the folder.
// POSIX only; depends on the tools' UDP socket.
#pragma once

#include <memory>
#include <string>

#include "common/udp_socket.h"

namespace bench {

class RelayHarness {
public:
    // Starts `skerrit`; nullptr with error text when it does not come up.
    static std::unique_ptr<RelayHarness> start(const std::string& skerrit, std::string& error);
    ~RelayHarness();
    RelayHarness(const RelayHarness&) = delete;
    RelayHarness& operator=(const RelayHarness&) = delete;

    // Where the tracker's frames go.
    tools::Endpoint relay() const { return {"127.0.0.1", listenPort_}; }
    // The relay's destination: every rewritten frame arrives here.
    tools::UdpSocket& sink() { return *sink_; }
    // Writes one line to the controller's terminal (CR LF added).
    bool controllerLine(const std::string& line);
    // Sends exit and waits for the process (killed after 10 s).
    void stop();

private:
    RelayHarness() = default;
    std::string dir_;
    int pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    std::uint16_t listenPort_ = 0;
    std::unique_ptr<tools::UdpSocket> sink_;
};

}  // namespace bench
