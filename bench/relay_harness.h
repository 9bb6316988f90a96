// Runs a forwarder for measurement: the real skerrit (a temporary folder with
// its config.ini, a pseudo-terminal as its controller port) or socat as a
// plain UDP forwarder, with loopback sinks as destinations. Stops it and
// removes the folder. POSIX only; depends on the tools' UDP socket.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/common/udp_socket.h"

namespace bench {

class RelayHarness {
public:
    // Starts `skerrit` sending to `destinations` sinks; nullptr with error
    // text when it does not come up.
    static std::unique_ptr<RelayHarness> start(const std::string& skerrit, int destinations, std::string& error);
    // Starts `socat` forwarding every datagram unchanged to one sink.
    static std::unique_ptr<RelayHarness> startSocat(const std::string& socat, std::string& error);
    ~RelayHarness();
    RelayHarness(const RelayHarness&) = delete;
    RelayHarness& operator=(const RelayHarness&) = delete;

    // Where the tracker's frames go.
    tools::Endpoint relay() const { return {"127.0.0.1", listenPort_}; }
    // The destinations: every forwarded frame arrives at each of them.
    tools::UdpSocket& sink(std::size_t i = 0) { return *sinks_[i]; }
    std::size_t sinkCount() const { return sinks_.size(); }
    // Writes one line to the controller's terminal (CR LF added; skerrit only).
    bool controllerLine(const std::string& line);
    // Ends the forwarder (skerrit: the exit datagram) and waits for it.
    void stop();

private:
    RelayHarness() = default;
    bool makeSinks(int count, std::string& error);
    bool launch(const std::vector<std::string>& argv, std::string& error);
    bool waitUntilForwarding(std::string& error);

    std::string dir_;
    int pid_ = -1;
    bool isSkerrit_ = false;
    int master_ = -1;
    int slave_ = -1;
    std::uint16_t listenPort_ = 0;
    std::vector<std::unique_ptr<tools::UdpSocket>> sinks_;
};

}  // namespace bench
