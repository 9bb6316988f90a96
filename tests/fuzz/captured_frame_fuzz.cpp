// Finding the UDP datagram in a captured link-layer frame, as tracker-sim
// --replay does for every packet of a capture from anywhere. Control byte:
// the link layer. The payload found must lie inside the frame and match the
// UDP length; building a packet around it must find it again.
#include "tests/fuzz/fuzz_input.h"

#include "tools/capture/udp_packet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const auto link = static_cast<LinkLayer>(input.byte() % (static_cast<int>(LinkLayer::Unsupported) + 1));
    const std::string_view body = input.rest();
    const std::span<const unsigned char> frame(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    UdpView view;
    if (parseCapturedFrame(link, frame, view) != PacketKind::Udp) return 0;
    const auto* begin = reinterpret_cast<const char*>(frame.data());
    if (view.payload.data() < begin || view.payload.data() + view.payload.size() > begin + frame.size()) std::abort();
    if (view.payload.size() > 65507) return 0;  // an IPv4 header may claim more than a real datagram holds
    std::vector<unsigned char> rebuilt;
    buildIpv4Udp(view.addressing, view.payload, 1, rebuilt);
    UdpView again;
    if (parseCapturedFrame(LinkLayer::RawIp, rebuilt, again) != PacketKind::Udp || again.payload != view.payload ||
        again.addressing.destinationPort != view.addressing.destinationPort ||
        again.addressing.sourceAddress != view.addressing.sourceAddress)
        std::abort();
    return 0;
}
