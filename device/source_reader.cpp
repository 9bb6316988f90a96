// SourceReader's life: start and stop of the reader thread, the opening of
// the serial port and the UDP socket, and what they found.
// Must never depend on a toolkit, the shell, the decoder or the joystick.
#include "device/source_reader.h"

#include "device/udp_access.h"

namespace tessaly::device {

namespace {

DeviceStatus udpStatusOf(UdpSetup setup) {
    switch (setup) {
    case UdpSetup::Ok:
        return DeviceStatus::Ok;
    case UdpSetup::StartFailed:
        return DeviceStatus::UdpStartFailed;
    case UdpSetup::SocketFailed:
        return DeviceStatus::UdpSocketFailed;
    case UdpSetup::AddressInUse:
        return DeviceStatus::UdpPortInUse;
    case UdpSetup::BindFailed:
        return DeviceStatus::UdpBindFailed;
    case UdpSetup::ConfigFailed:
        return DeviceStatus::UdpConfigFailed;
    }
    return DeviceStatus::UdpBindFailed;
}

}  // namespace

SourceReader::SourceReader(const settings::DeviceSettings& settings, Client& client, std::atomic<DeviceStatus>& status)
    : settings_(settings),
      client_(client),
      status_(status),
      timeout_(settings::clampedInputTimeout(settings.InputTimeoutMs)) {}

SourceReader::~SourceReader() { stop(); }

void SourceReader::start() {
    if (running_.exchange(true)) return;
    if (settings_.ConnectionType == settings::CONNECTION_UDP) openUdpSocket();
    try {
        thread_ = std::thread([this] { readerLoop(); });
    } catch (...) {
        running_ = false;
        throw;
    }
}

bool SourceReader::stop() {
    if (!running_.load()) return false;
    running_.store(false);
    stopSignal_.raise();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        thread_ = std::thread();
    }
    serial_.close();
    socket_.close();
    return true;
}

void SourceReader::openUdpSocket() {
    const UdpAccess access = udpAccessOf(settings_.UdpBindAddress, settings_.UdpAllowedSenders);
    // A bind address that is no address fails like an address not of this machine.
    const UdpSetup setup =
        access.bindAddressValid
            ? socket_.open(static_cast<std::uint16_t>(settings_.UdpPort & 0xFFFF), access.bindAddress)
            : UdpSetup::BindFailed;
    if (setup == UdpSetup::Ok && !access.anySender) socket_.allowOnly(access.senders);
    udpReady_ = setup == UdpSetup::Ok;
    if (udpReady_)
        boundUdpPort_.store(socket_.localPort());
    else
        status_.store(udpStatusOf(setup), std::memory_order_relaxed);
}

bool SourceReader::openSerialPort() {
    if (serial_.open(settings_.SerialPort, settings_.BaudRate)) {
        // Once per open, off the hot path: what the driver made of our settings.
        SerialLineReadBack line;
        const bool answered = serial_.readBack(line);
        std::lock_guard lock(mutex_);
        readBack_ = line;
        hasReadBack_ = answered;
        return true;
    }
    std::lock_guard lock(mutex_);
    openFailure_ = serial_.openFailure();
    return false;
}

bool SourceReader::serialReadBack(SerialLineReadBack& line) const {
    std::lock_guard lock(mutex_);
    if (hasReadBack_) line = readBack_;
    return hasReadBack_;
}

SerialOpenFailure SourceReader::openFailure() const {
    std::lock_guard lock(mutex_);
    return openFailure_;
}

}  // namespace tessaly::device
