// Socket: the relay's network side. Set-up opens the one UDP socket on which
// frames and commands arrive; run() is the relay thread's body: receive,
// rewrite, send to every destination, hand short texts to the main thread.
// Platform-free; the socket is reached only through udp_socket.h.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/setup/message_queue.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/relay_health.h"
#include "relay/tracking/udp_socket.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace skerrit::tracking {

class Socket {
public:
    // Datagrams whose text is shorter than this are also handed to the main thread.
    static constexpr std::size_t kCommandLimit = 50;
    static constexpr std::size_t kReceiveBufferSize = 65520;
    // The largest payload of a UDP datagram over IPv4.
    static constexpr std::size_t kMaxDatagram = 65507;

    // Opens the socket on all local addresses and `port`, printing the
    // progress to `out`. On failure the socket stays closed for good.
    Socket(std::uint16_t port, std::ostream& out);
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool isOpen() const { return socket_.isOpen(); }

    // Why the port could not be bound, in the system's words; empty when it
    // was, or when set-up failed before the bind.
    const std::string& bindFailure() const { return bindFailure_; }
    // Tries the bind again, silently, after a bind failure. True once the
    // socket is open. Before run().
    bool retryBind();

    // Joins the listening group, settles the destination list from
    // config.endpoints (own port refused, with a line each) and the multicast
    // sending options, printing what fails to `out`. Once, before run();
    // run() does it when not done.
    void prepare(const setup::RelayConfig& config, std::ostream& out);
    // The destinations frames go to, in order; valid after prepare().
    const std::vector<Ipv4Endpoint>& destinations() const { return destinations_; }

    // Relays until stop() is called; returns at once when set-up failed. The
    // first datagram after the start is discarded. A frame that cannot be
    // sent is reported to `out`, at most once a second.
    void run(setup::MessageQueue<std::string>& queue, const setup::RelayConfig& config,
             const controller::ControllerRecords& records, std::ostream& out);

    // Counts what run() receives and sends into `health` (prepared for the
    // destination list). Before run().
    void reportTo(setup::RelayHealth& health) { health_ = &health; }

    // Ends run() soon after; the program's shutdown uses it. Any thread.
    void stop() { socket_.stop(); }

private:
    // The group joined on the listening port, or 0 when none is.
    std::uint32_t joinListeningGroup(const setup::RelayEndpoints& endpoints, std::ostream& out);
    // Leaves out, with a line each, the destinations that would send every
    // frame back to this relay: its own port on a local address or joined group.
    void refuseOwnPort(std::vector<Ipv4Endpoint>& destinations, std::uint32_t joinedGroup, std::ostream& out) const;

    std::uint16_t listenPort_ = 0;
    UdpSocket socket_;
    std::string bindFailure_;
    bool prepared_ = false;
    std::vector<Ipv4Endpoint> destinations_;
    setup::RelayHealth* health_ = nullptr;
};

}  // namespace skerrit::tracking
