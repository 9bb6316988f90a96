// HIDSimulator's reader thread: opens the source, waits for input together
// with the stop signal, decodes each read or datagram and sends a report.
// With InputTimeoutMs the wait itself ends when the time-out is due: no
// extra thread or timer.
// Must never depend on a toolkit or the shell.
#include <algorithm>
#include <array>
#include <chrono>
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

bool HIDSimulator::openSerialPort() {
    if (serial_.open(SerialPort, BaudRate)) {
        // Once per open, off the hot path: what the driver made of our settings.
        SerialLineReadBack line;
        const bool answered = serial_.readBack(line);
        std::lock_guard lock(stateMutex_);
        readBack_ = line;
        hasReadBack_ = answered;
        return true;
    }
    std::lock_guard lock(stateMutex_);
    openFailure_ = serial_.openFailure();
    return false;
}

bool HIDSimulator::serialReadBack(SerialLineReadBack& line) const {
    std::lock_guard lock(stateMutex_);
    if (hasReadBack_) line = readBack_;
    return hasReadBack_;
}

SerialOpenFailure HIDSimulator::openFailure() const {
    std::lock_guard lock(stateMutex_);
    return openFailure_;
}

void HIDSimulator::readerLoop() {
    // The one receive buffer of this thread.
    std::array<std::byte, receiveBufferSize> buffer;
    waitingSinceTicks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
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
        const SerialReadResult first = serial_.read(buffer, stopSignal_, inputWaitMs());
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
            checkInputTimeout();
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
        takeInput(buffer.first(length));
        if (lost) {
            onSerialLost();
            return;
        }
    }
}

void HIDSimulator::onSerialLost() {
    serial_.close();
    // The device waits for its port now: centred, every key released.
    sendSafeState();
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
        // A socket that failed has no input to wait for: no time-out either.
        const UdpReceiveResult got = socket_.receive(buffer, stopSignal_, udpReady_ ? inputWaitMs() : -1);
        if (got.outcome == UdpReceiveOutcome::Stopped) return;
        if (got.outcome == UdpReceiveOutcome::TimedOut) checkInputTimeout();
        if (got.outcome != UdpReceiveOutcome::Data) continue;
        takeInput(buffer.first(got.length));
    }
}

void HIDSimulator::takeInput(std::span<const std::byte> bytes) {
    noteBytes(bytes);
    if (decodeBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        noteDecodedInput();
        sendReport();
        return;
    }
    // A controller at the wrong speed or on a damaged cable sends bytes that
    // never decode: they must not hold the joystick where it was for ever.
    checkInputTimeout();
}

void HIDSimulator::noteBytes(std::span<const std::byte> bytes) {
    lastInputTicks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    hasInput_.store(true, std::memory_order_relaxed);
    bytesRead_.fetch_add(bytes.size(), std::memory_order_relaxed);
    if (!monitored_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(recentMutex_);
    for (const std::byte b : bytes) {
        recent_[recentEnd_] = static_cast<std::uint8_t>(b);
        recentEnd_ = (recentEnd_ + 1) % recent_.size();
    }
    recentLength_ = std::min(recent_.size(), recentLength_ + bytes.size());
}

void HIDSimulator::noteDecodedInput() {
    waitingSinceTicks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (timedOut_.load(std::memory_order_relaxed)) {
        timedOut_.store(false, std::memory_order_relaxed);
        status.store(statusBeforeTimeout_, std::memory_order_relaxed);
        writeDebugLine(L"设备 '" + Name + L"' 的输入已恢复");
        postToWindow(WM_DEVICE_INPUT_TIMEOUT, JoystickId);
    }
}

std::chrono::steady_clock::time_point HIDSimulator::inputDueTime() const {
    using namespace std::chrono;
    const steady_clock::duration since(waitingSinceTicks_.load(std::memory_order_relaxed));
    return steady_clock::time_point(since) + milliseconds(inputTimeoutMs_);
}

int HIDSimulator::inputWaitMs() const {
    if (inputTimeoutMs_ <= 0 || timedOut_.load(std::memory_order_relaxed)) return -1;
    using namespace std::chrono;
    const long long left = ceil<milliseconds>(inputDueTime() - steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, inputTimeoutMs_));
}

void HIDSimulator::checkInputTimeout() {
    if (inputTimeoutMs_ <= 0 || timedOut_.load(std::memory_order_relaxed)) return;
    if (std::chrono::steady_clock::now() < inputDueTime()) return;  // woken early: wait on
    sendSafeState();
    statusBeforeTimeout_ = status.load(std::memory_order_relaxed);
    status.store(DeviceStatus::InputTimeout, std::memory_order_relaxed);
    timedOut_.store(true, std::memory_order_relaxed);
    writeDebugLine(L"设备 '" + Name + L"' 输入超时 (" + std::to_wstring(inputTimeoutMs_) + L" ms)，摇杆已回中");
    postToWindow(WM_DEVICE_INPUT_TIMEOUT, JoystickId);
}
