// HIDSimulator's reader thread: opens the source, waits for input together
// with the stop signal, decodes each read or datagram and sends a report.
// Must never depend on a toolkit or the shell.
#include <array>
#include <cstddef>

#include "device/udp_access.h"
#include "device/device_messages.h"
#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/hid_simulator.h"

namespace {

constexpr std::size_t receiveBufferSize = 1024;

// A serial read that stops mid-line or mid-frame is continued until the line
// goes quiet for this long, as a Windows read with a 50 ms interval time-out
// would. A read ending at a line end or holding a whole frame is decoded at once.
constexpr int readIntervalMs = 50;

bool readLooksComplete(const std::byte* bytes, std::size_t length) {
    if (length == 0) return false;
    if (bytes[0] == std::byte{FRAME_START} && length >= FRAME_LENGTH) return true;
    return bytes[length - 1] == std::byte{'\n'};
}

int udpStatusOf(UdpSetup setup) {
    switch (setup) {
    case UdpSetup::Ok: return STATUS_OK;
    case UdpSetup::StartFailed: return STATUS_UDP_START_FAILED;
    case UdpSetup::SocketFailed: return STATUS_UDP_SOCKET_FAILED;
    case UdpSetup::AddressInUse: return STATUS_UDP_PORT_IN_USE;
    case UdpSetup::BindFailed: return STATUS_UDP_BIND_FAILED;
    case UdpSetup::ConfigFailed: return STATUS_UDP_CONFIG_FAILED;
    }
    return STATUS_UDP_BIND_FAILED;
}

}  // namespace

bool HIDSimulator::openSerialPort() {
    if (serial_.open(SerialPort, BaudRate)) return true;
    std::lock_guard lock(stateMutex_);
    openFailure_ = serial_.openFailure();
    return false;
}

std::wstring HIDSimulator::openFailure() const {
    std::lock_guard lock(stateMutex_);
    return openFailure_;
}

void HIDSimulator::readerLoop() {
    // The one receive buffer of this thread.
    std::array<std::byte, receiveBufferSize> buffer;
    if (ConnectionType == CONNECTION_SERIAL) {
        openSerialPort();  // a port that did not open ends in the lost-port path at the first read
        readSerial(buffer);
    } else if (ConnectionType == CONNECTION_UDP) {
        readUdp(buffer);
    } else {
        stopSignal_.wait();  // no source: idle until stopped
    }
}

void HIDSimulator::readSerial(std::span<std::byte> buffer) {
    while (running.load()) {
        const SerialReadResult first = serial_.read(buffer, stopSignal_, -1);
        switch (first.outcome) {
        case SerialReadOutcome::Stopped:
            return;
        case SerialReadOutcome::Lost:
            onSerialLost();
            return;
        case SerialReadOutcome::Retry:
            // Any other error is tried again after a pause, as on Windows.
            if (stopSignal_.waitFor(1)) return;
            continue;
        case SerialReadOutcome::TimedOut:
            continue;
        case SerialReadOutcome::Data:
            break;
        }
        std::size_t length = first.length;
        bool lost = false;
        while (length < buffer.size() && !readLooksComplete(buffer.data(), length)) {
            const SerialReadResult more = serial_.read(buffer.subspan(length), stopSignal_, readIntervalMs);
            if (more.outcome == SerialReadOutcome::Data) {
                length += more.length;
            } else if (more.outcome == SerialReadOutcome::Stopped) {
                return;
            } else if (more.outcome == SerialReadOutcome::Lost) {
                lost = true;
                break;
            } else {
                break;  // quiet for the interval, or a passing error: decode what arrived
            }
        }
        if (decodeBuffer(reinterpret_cast<const std::uint8_t*>(buffer.data()), length)) sendReport();
        if (lost) {
            onSerialLost();
            return;
        }
    }
}

void HIDSimulator::onSerialLost() {
    serial_.close();
    // A reader being stopped reports nothing: its notice could otherwise
    // reach the window after a new object with the same id replaced it.
    if (!running.load()) return;
    postToWindow(WM_DEVICE_SERIAL_LOST, JoystickId);
    writeConsoleText(L"设备 '" + Name + L"' 的串口 " + SerialPort + L" 已断开连接\n");
}

void HIDSimulator::openUdpSocket() {
    const UdpAccess access = udpAccessOf(UdpBindAddress, UdpAllowedSenders);
    // A bind address that is no address fails like an address not of this machine.
    const UdpSetup setup = access.bindAddressValid
        ? socket_.open(static_cast<std::uint16_t>(UdpPort & 0xFFFF), access.bindAddress)
        : UdpSetup::BindFailed;
    if (setup == UdpSetup::Ok && !access.anySender) socket_.allowOnly(access.senders);
    udpReady_ = setup == UdpSetup::Ok;
    if (udpReady_)
        boundUdpPort_.store(socket_.localPort());
    else
        status.store(udpStatusOf(setup), std::memory_order_relaxed);
}

void HIDSimulator::readUdp(std::span<std::byte> buffer) {
    if (!udpReady_ && running.load()) postToWindow(WM_DEVICE_SOCKET_FAILED, JoystickId);
    while (running.load()) {
        const UdpReceiveResult got = socket_.receive(buffer, stopSignal_);
        if (got.outcome == UdpReceiveOutcome::Stopped) return;
        if (got.outcome != UdpReceiveOutcome::Data) continue;
        if (decodeBuffer(reinterpret_cast<const std::uint8_t*>(buffer.data()), got.length)) sendReport();
    }
}
