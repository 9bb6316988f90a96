// The relay server: see relay_server.h.
#include "relay/tracking/relay_server.h"

#include "relay/setup/console_output.h"
#include "relay/setup/relay_commands.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace skerrit::tracking {

using setup::DestinationHealth;
using setup::frameCounterOf;
using setup::healthNow;
using setup::isCommandText;
using setup::MessageQueue;
using setup::printLine;
using setup::printText;
using setup::RelayConfig;
using setup::RelayEndpoints;
using setup::RelayHealth;

namespace {

// A frame that cannot go out is worth one line, not one per frame: a sender
// of oversized frames at 60 Hz must not flood the console.
class SendProblems {
public:
    explicit SendProblems(std::ostream& out) : out_(out) {}

    void tooLarge(std::size_t bytes) {
        if (due()) printLine(out_, "frame of " + std::to_string(bytes) + " bytes not sent: larger than a UDP datagram");
    }
    void failed(std::size_t destinations, std::size_t of) {
        if (due())
            printLine(out_, "frame not sent to " + std::to_string(destinations) + " of " + std::to_string(of) +
                                " destinations");
    }

private:
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (reported_ && now - last_ < std::chrono::seconds(1)) return false;
        reported_ = true;
        last_ = now;
        return true;
    }

    std::ostream& out_;
    bool reported_ = false;
    std::chrono::steady_clock::time_point last_;
};

// [UDP LISTENING] maxrate: frames beyond the rate of the current second are
// dropped. The drops are counted in the relay's health; the main thread
// says how many, at most once a second (relay_watch.h), also after the
// flood has ended.
class FrameRateLimit {
public:
    explicit FrameRateLimit(std::int32_t maxRate) : maxRate_(maxRate) {}

    bool admit() {
        if (maxRate_ <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (counted_ == 0 || now - windowStart_ >= std::chrono::seconds(1)) {
            windowStart_ = now;
            counted_ = 0;
        }
        return ++counted_ <= static_cast<std::uint64_t>(maxRate_);
    }

private:
    std::int32_t maxRate_;
    std::chrono::steady_clock::time_point windowStart_;
    std::uint64_t counted_ = 0;
};

// Commands refused for their sender are logged at most once a second, with
// how many went unlogged since: a flood of forged commands must not bury the
// relay's other lines (a service journal drops lines beyond its own rate).
class IgnoredCommands {
public:
    explicit IgnoredCommands(std::ostream& out) : out_(out) {}

    void note(std::string_view text, std::uint32_t sender) {
        const auto now = std::chrono::steady_clock::now();
        if (reported_ && now - last_ < std::chrono::seconds(1)) {
            ++unlogged_;
            return;
        }
        std::string line =
            "command " + std::string(text) + " from " + formatIpv4(sender) + " ignored: not in commandips";
        if (unlogged_ > 0) line += " (and " + std::to_string(unlogged_) + " more since the last such line)";
        printLine(out_, line);
        reported_ = true;
        last_ = now;
        unlogged_ = 0;
    }

private:
    std::ostream& out_;
    bool reported_ = false;
    std::chrono::steady_clock::time_point last_;
    std::uint64_t unlogged_ = 0;
};

void noteReceived(RelayHealth& health, std::string_view text) {
    health.busySinceNs.store(healthNow(), std::memory_order_relaxed);
    health.framesReceived.fetch_add(1, std::memory_order_relaxed);
    if (const std::int64_t counter = frameCounterOf(text); counter >= 0)
        health.newestFrame.store(counter, std::memory_order_relaxed);
}

// A frame beyond maxrate still arrived: the incoming rate counts it.
void noteDropped(RelayHealth& health) {
    health.framesReceived.fetch_add(1, std::memory_order_relaxed);
    health.framesDropped.fetch_add(1, std::memory_order_relaxed);
}

void noteTooLarge(RelayHealth& health) {
    for (DestinationHealth& destination : health.destinations)
        destination.tooLarge.fetch_add(1, std::memory_order_relaxed);
}

void noteSent(RelayHealth& health, const std::vector<std::uint8_t>& failedFlags, std::size_t sent) {
    health.datagramsSent.fetch_add(sent, std::memory_order_relaxed);
    for (std::size_t i = 0; i < failedFlags.size() && i < health.destinations.size(); ++i) {
        if (failedFlags[i] != 0) health.destinations[i].sendErrors.fetch_add(1, std::memory_order_relaxed);
    }
}

// A short text goes to the main thread when its sender may command; a
// command is logged with its sender either way. The sender is the
// datagram's source address, which anyone on the network can forge; it is
// logged all the same.
void handOn(MessageQueue<std::string>& queue, std::string_view text, bool allowed, std::uint32_t sender,
            IgnoredCommands& ignored, std::ostream& out) {
    if (isCommandText(text)) {
        if (allowed)
            printLine(out, "command " + std::string(text) + " from " + formatIpv4(sender));
        else
            ignored.note(text, sender);
    }
    if (allowed) queue.push(std::string(text));
}

}  // namespace

Socket::Socket(std::uint16_t port, std::ostream& out) : listenPort_(port) {
    switch (startNetworking()) {
    case NetworkStart::Failed:
        printLine(out, "WSAStartup error ...");
        return;
    case NetworkStart::Started:
        printLine(out, "WSAStartup success ...");
        break;
    case NetworkStart::NotNeeded:
        break;
    }
    UdpSocket socket;
    std::string reason;
    const UdpSocket::OpenResult opened = socket.open(port, &reason);
    if (opened == UdpSocket::OpenResult::BindFailed) bindFailure_ = reason.empty() ? "unknown error" : reason;
    switch (opened) {
    case UdpSocket::OpenResult::SocketFailed:
        printLine(out, "socket error ...");
        return;
    case UdpSocket::OpenResult::BindFailed:
        printLine(out, "socket success ...");
        printText(out, " Failed bind() \n");
        return;
    case UdpSocket::OpenResult::Ok:
        printLine(out, "socket success ...");
        break;
    }
    socket_ = std::move(socket);
}

bool Socket::retryBind() {
    if (socket_.isOpen()) return true;
    if (bindFailure_.empty()) return false;  // set-up failed before the bind: nothing to retry
    UdpSocket socket;
    std::string reason;
    if (socket.open(listenPort_, &reason) != UdpSocket::OpenResult::Ok) {
        bindFailure_ = reason.empty() ? "unknown error" : reason;
        return false;
    }
    socket_ = std::move(socket);
    bindFailure_.clear();
    return true;
}

std::uint32_t Socket::joinListeningGroup(const RelayEndpoints& endpoints, std::ostream& out) {
    if (!endpoints.listenGroup) return 0;
    const std::uint32_t group = *endpoints.listenGroup;
    if (!socket_.joinGroup(group, endpoints.listenInterface.value_or(0))) {
        printLine(out,
                  "cannot join multicast group " + formatIpv4(group) +
                      (endpoints.listenInterface ? " on interface " + formatIpv4(*endpoints.listenInterface) : ""));
        return 0;
    }
    return group;
}

void Socket::refuseOwnPort(std::vector<Ipv4Endpoint>& destinations, std::uint32_t joinedGroup,
                           std::ostream& out) const {
    // A frame sent to the relay's own port comes back as a new frame and goes
    // out again, growing by one record each time, until it is too large.
    const auto loopsBack = [&](const Ipv4Endpoint& d) {
        if (listenPort_ == 0 || d.port != listenPort_) return false;
        if (isMulticast(d.address)) return d.address == joinedGroup;
        return isLocalAddress(d.address);
    };
    std::erase_if(destinations, [&](const Ipv4Endpoint& d) {
        if (!loopsBack(d)) return false;
        printLine(out, "[UDP SEND] " + formatEndpoint(d) + " refused: it is this relay's own listening port.");
        return true;
    });
}

void Socket::prepare(const RelayConfig& config, std::ostream& out) {
    if (prepared_ || !socket_.isOpen()) return;
    prepared_ = true;
    const RelayEndpoints& endpoints = config.endpoints;
    destinations_ = endpoints.destinations;
    const std::uint32_t joinedGroup = joinListeningGroup(endpoints, out);
    refuseOwnPort(destinations_, joinedGroup, out);
    if (std::any_of(destinations_.begin(), destinations_.end(),
                    [](const Ipv4Endpoint& d) { return isMulticast(d.address); })) {
        socket_.setMulticastTtl(config.sendTtl);
        if (endpoints.sendInterface && !socket_.setMulticastInterface(*endpoints.sendInterface))
            printLine(out, "cannot send multicast from interface " + formatIpv4(*endpoints.sendInterface));
    }
}

void Socket::run(MessageQueue<std::string>& queue, const RelayConfig& config, const ControllerRecords& records,
                 std::ostream& out) {
    if (!socket_.isOpen()) return;
    prepare(config, out);
    const std::vector<Ipv4Endpoint>& destinations = destinations_;
    const std::vector<std::uint32_t>& commandSenders = config.endpoints.commandSenders;
    // A command sender list that names nothing valid still restricts.
    const bool anySenderCommands = !config.endpoints.commandsRestricted;
    FrameRewriter rewriter(config, records);
    SendProblems problems(out);
    FrameRateLimit rateLimit(config.maxRate);
    IgnoredCommands ignored(out);
    const auto buffer = std::make_unique<char[]>(kReceiveBufferSize);
    // One flag per destination, filled by every send: which ones failed.
    std::vector<std::uint8_t> failedFlags(health_ != nullptr ? destinations.size() : 0);

    bool first = true;
    for (;;) {
        std::size_t received = 0;
        std::uint32_t sender = 0;
        const UdpSocket::ReceiveResult result = socket_.receive(buffer.get(), kReceiveBufferSize, received, sender);
        if (result == UdpSocket::ReceiveResult::Stopped) return;
        if (first) {
            first = false;
            continue;
        }
        // A failed or empty receive has no frame: the buffer still holds the
        // previous one, which must not go out again.
        if (result != UdpSocket::ReceiveResult::Received || received == 0) continue;
        const std::string_view text = frameText(std::string_view(buffer.get(), received));
        const bool command = text.size() < kCommandLimit && isCommandText(text);
        const bool allowed = anySenderCommands ||
                             std::find(commandSenders.begin(), commandSenders.end(), sender) != commandSenders.end();
        // A command from an allowed sender is never lost to the rate limit.
        if (!(command && allowed) && !rateLimit.admit()) {
            if (health_ != nullptr) noteDropped(*health_);
            continue;
        }
        if (health_ != nullptr) noteReceived(*health_, text);
        try {
            const std::string_view frame = rewriter.rewriteFrame(text);
            if (frame.size() > kMaxDatagram) {
                problems.tooLarge(frame.size());
                if (health_ != nullptr) noteTooLarge(*health_);
            } else if (!destinations.empty()) {
                const std::size_t failed = socket_.sendToAll(frame, destinations, failedFlags);
                if (failed > 0) problems.failed(failed, destinations.size());
                if (health_ != nullptr) noteSent(*health_, failedFlags, destinations.size() - failed);
            }
            if (text.size() < kCommandLimit) handOn(queue, text, allowed, sender, ignored, out);
        } catch (const std::exception& error) {
            printLine(out, error.what());
        }
        if (health_ != nullptr) health_->busySinceNs.store(0, std::memory_order_relaxed);
    }
}

}  // namespace skerrit::tracking
