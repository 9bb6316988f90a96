// SourceReader's reader thread: opens the source, waits for input together
// with the stop signal, hands each read or datagram to the client and keeps
// the input time-out. With InputTimeoutMs the wait itself ends when the
// time-out is due: no extra thread or timer.
// Must never depend on a toolkit, the shell or the joystick.
#include <array>
#include <cstddef>

#include "device/controller_decoder.h"
#include "device/device_messages.h"
#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/source_reader.h"

namespace tessaly::device {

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

}  // namespace

void SourceReader::readerLoop() {
    // The one receive buffer of this thread.
    std::array<std::byte, receiveBufferSize> buffer;
    timeout_.restart();
    if (settings_.ConnectionType == settings::CONNECTION_SERIAL) {
        openSerialPort();  // a port that did not open ends in the lost-port path at the first read
        readSerial(buffer);
    } else if (settings_.ConnectionType == settings::CONNECTION_UDP) {
        readUdp(buffer);
    } else {
        stopSignal_.wait();  // no source: idle until stopped
    }
}

void SourceReader::readSerial(std::span<std::byte> buffer) {
    while (running_.load()) {
        const SerialReadResult first = serial_.read(buffer, stopSignal_, timeout_.waitMs());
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

void SourceReader::onSerialLost() {
    serial_.close();
    // The device waits for its port now: centred, every key released.
    client_.inputStopped();
    // A reader being stopped reports nothing: its notice could otherwise
    // reach the window after a new object with the same id replaced it.
    if (!running_.load()) return;
    postToWindow(WM_DEVICE_SERIAL_LOST, settings_.JoystickId);
    writeConsoleText(L"设备 '" + settings_.Name + L"' 的串口 " + settings_.SerialPort + L" 已断开连接\n");
}

void SourceReader::readUdp(std::span<std::byte> buffer) {
    if (!udpReady_ && running_.load()) postToWindow(WM_DEVICE_SOCKET_FAILED, settings_.JoystickId);
    while (running_.load()) {
        // A socket that failed has no input to wait for: no time-out either.
        const UdpReceiveResult got = socket_.receive(buffer, stopSignal_, udpReady_ ? timeout_.waitMs() : -1);
        if (got.outcome == UdpReceiveOutcome::Stopped) return;
        if (got.outcome == UdpReceiveOutcome::TimedOut) checkInputTimeout();
        if (got.outcome != UdpReceiveOutcome::Data) continue;
        takeInput(buffer.first(got.length));
    }
}

void SourceReader::takeInput(std::span<const std::byte> bytes) {
    if (client_.decodeInput(bytes)) {
        noteDecodedInput();
        client_.reportInput();
        return;
    }
    // A controller at the wrong speed or on a damaged cable sends bytes that
    // never decode: they must not hold the joystick where it was for ever.
    checkInputTimeout();
}

void SourceReader::noteDecodedInput() {
    if (!timeout_.leave()) return;
    status_.store(statusBeforeTimeout_, std::memory_order_relaxed);
    writeDebugLine(L"设备 '" + settings_.Name + L"' 的输入已恢复");
    postToWindow(WM_DEVICE_INPUT_TIMEOUT, settings_.JoystickId);
}

void SourceReader::checkInputTimeout() {
    if (!timeout_.isDue()) return;
    client_.inputStopped();
    statusBeforeTimeout_ = status_.load(std::memory_order_relaxed);
    status_.store(DeviceStatus::InputTimeout, std::memory_order_relaxed);
    timeout_.enter();
    writeDebugLine(L"设备 '" + settings_.Name + L"' 输入超时 (" + std::to_wstring(timeout_.limitMs()) +
                   L" ms)，摇杆已回中");
    postToWindow(WM_DEVICE_INPUT_TIMEOUT, settings_.JoystickId);
}

}  // namespace tessaly::device
