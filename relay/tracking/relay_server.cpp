// The relay server: see relay_server.h.
#include "relay/tracking/relay_server.h"

#include "relay/setup/console_output.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace {

// A frame that cannot go out is worth one line, not one per frame: a sender
// of oversized frames at 60 Hz must not flood the console.
class SendProblems {
public:
    explicit SendProblems(std::ostream& out) : out_(out) {}

    void tooLarge(std::size_t bytes)
    {
        if (due())
            printLine(out_, "frame of " + std::to_string(bytes) + " bytes not sent: larger than a UDP datagram");
    }
    void failed(std::size_t destinations, std::size_t of)
    {
        if (due())
            printLine(out_, "frame not sent to " + std::to_string(destinations) + " of " + std::to_string(of)
                                + " destinations");
    }

private:
    bool due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (reported_ && now - last_ < std::chrono::seconds(1))
            return false;
        reported_ = true;
        last_ = now;
        return true;
    }

    std::ostream& out_;
    bool reported_ = false;
    std::chrono::steady_clock::time_point last_;
};

}

Socket::Socket(std::uint16_t port, std::ostream& out)
{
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
    switch (socket.open(port)) {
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

std::vector<Ipv4Endpoint> buildDestinationList(const RelayConfig& config)
{
    std::vector<Ipv4Endpoint> list;
    const auto add = [&list](const std::string& ip, std::int32_t port) {
        Ipv4Endpoint endpoint;
        endpoint.port = static_cast<std::uint16_t>(port & 0xFFFF);
        // An address that does not convert would go to 0.0.0.0, which is the
        // local host here: leave it out so that it fails silently everywhere.
        if (parseIpv4(ip, endpoint.address))
            list.push_back(endpoint);
    };
    if (!config.sendIp.empty() && config.sendPort != 0)
        add(config.sendIp, config.sendPort);
    for (const Destination& destination : config.destinations)
        add(destination.ip, destination.port);
    return list;
}

std::vector<std::uint32_t> buildCommandSenders(const RelayConfig& config)
{
    std::vector<std::uint32_t> senders;
    for (const std::string& ip : config.commandIps) {
        std::uint32_t address = 0;
        if (parseIpv4(ip, address))
            senders.push_back(address);
    }
    return senders;
}

void Socket::joinListeningGroup(const RelayConfig& config, std::ostream& out)
{
    std::uint32_t group = 0;
    if (!parseIpv4(config.listenIp, group) || !isMulticast(group))
        return;
    if (!socket_.joinGroup(group))
        printLine(out, "cannot join multicast group " + config.listenIp);
}

void Socket::run(MessageQueue<std::string>& queue, const RelayConfig& config, const ControllerRecords& records,
                 std::ostream& out)
{
    if (!socket_.isOpen())
        return;
    const std::vector<Ipv4Endpoint> destinations = buildDestinationList(config);
    const std::vector<std::uint32_t> commandSenders = buildCommandSenders(config);
    // A command sender list that names nothing valid still restricts.
    const bool anySenderCommands = config.commandIps.empty();
    if (std::any_of(destinations.begin(), destinations.end(),
                    [](const Ipv4Endpoint& d) { return isMulticast(d.address); }))
        socket_.setMulticastTtl(config.sendTtl);
    joinListeningGroup(config, out);
    FrameRewriter rewriter(config, records);
    SendProblems problems(out);
    const auto buffer = std::make_unique<char[]>(kReceiveBufferSize);

    bool first = true;
    for (;;) {
        std::size_t received = 0;
        std::uint32_t sender = 0;
        const UdpSocket::ReceiveResult result = socket_.receive(buffer.get(), kReceiveBufferSize, received, sender);
        if (result == UdpSocket::ReceiveResult::Stopped)
            return;
        if (first) {
            first = false;
            continue;
        }
        // A failed or empty receive has no frame: the buffer still holds the
        // previous one, which must not go out again.
        if (result != UdpSocket::ReceiveResult::Received || received == 0)
            continue;
        const std::string_view text = frameText(std::string_view(buffer.get(), received));
        try {
            const std::string_view frame = rewriter.rewriteFrame(text);
            if (frame.size() > kMaxDatagram) {
                problems.tooLarge(frame.size());
            } else if (!destinations.empty()) {
                const std::size_t failed = socket_.sendToAll(frame, destinations);
                if (failed > 0)
                    problems.failed(failed, destinations.size());
            }
            if (text.size() < kCommandLimit
                && (anySenderCommands
                    || std::find(commandSenders.begin(), commandSenders.end(), sender) != commandSenders.end()))
                queue.push(std::string(text));
        } catch (const std::exception& error) {
            printLine(out, error.what());
        }
    }
}
