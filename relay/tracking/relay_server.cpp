// The relay server: see relay_server.h.
#include "relay_server.h"

#include "console_output.h"
#include "frame_format.h"
#include "frame_rewriter.h"

#include <exception>
#include <memory>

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

void Socket::run(MessageQueue<std::string>& queue, const RelayConfig& config, const ControllerRecords& records,
                 std::ostream& out)
{
    if (!socket_.isOpen())
        return;
    const std::vector<Ipv4Endpoint> destinations = buildDestinationList(config);
    FrameRewriter rewriter(config, records);
    const auto buffer = std::make_unique<char[]>(kReceiveBufferSize);

    bool first = true;
    for (;;) {
        std::size_t received = 0;
        const UdpSocket::ReceiveResult result = socket_.receive(buffer.get(), kReceiveBufferSize, received);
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
            for (const Ipv4Endpoint& destination : destinations)
                socket_.sendTo(frame, destination);
            if (text.size() < kCommandLimit)
                queue.push(std::string(text));
        } catch (const std::exception& error) {
            printLine(out, error.what());
        }
    }
}
