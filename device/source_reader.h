// SourceReader: one device's controller source (a serial port or a local UDP
// port) and the reader thread that waits on it together with the stop signal,
// hands every read or datagram to its client and keeps the input time-out.
// Failures it meets after the start reach the window as posted notices.
// Must never depend on a toolkit, the shell or the joystick; what the bytes
// mean is the client's (of the decoder it knows only a frame's start byte and
// length, to tell when a serial read is whole).
//
// Threading: construction, start, stop and destruction run on the
// user-interface thread; a UDP socket is made by start, there, so that its
// failure is known when start returns. While the reader thread runs it owns
// the serial handle and the socket, and makes every call to the client; after
// the join they belong to the stopping thread. isRunning, isTimedOut and
// boundUdpPort are atomics read anywhere; openFailure and serialReadBack copy
// out under the reader's lock. The device status given at construction is
// written by start (UDP set-up) and by the reader thread (the time-out).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/device_status.h"
#include "device/input_timeout.h"
#include "device/serial_port.h"
#include "device/stop_signal.h"
#include "device/udp_socket.h"
#include "settings/device_settings.h"

namespace tessaly::device {

class SourceReader {
public:
    // What the reader hands its input to: the device that owns it. Every call
    // comes from the reader thread.
    class Client {
    public:
        // Bytes arrived; true when they wrote a field of the controller state.
        virtual bool decodeInput(std::span<const std::byte> bytes) = 0;
        // Sends the report of what decodeInput wrote.
        virtual void reportInput() = 0;
        // The input stopped (a lost port, the time-out): set the safe state.
        virtual void inputStopped() = 0;

    protected:
        ~Client() = default;
    };

    SourceReader(const settings::DeviceSettings& settings, Client& client, std::atomic<DeviceStatus>& status);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Sets running and starts the reader thread, unless running is set.
    void start();
    // Ends the reader thread (joins it) and closes the source; false when it
    // was not running (nothing done). Never undone.
    bool stop();

    // The reader thread runs while set; set before the thread starts, cleared by stop.
    bool isRunning() const { return running_.load(); }
    // In the safe state after InputTimeoutMs without decoded input.
    bool isTimedOut() const { return timeout_.isTimedOut(); }
    // The local UDP port bound (0: none).
    std::uint16_t boundUdpPort() const { return boundUdpPort_.load(std::memory_order_relaxed); }
    // Why the serial port did not open (empty when it opened or is not tried yet).
    SerialOpenFailure openFailure() const;
    // The serial line as the driver reported it right after the port opened
    // (false: not opened yet, not serial, or no answer).
    bool serialReadBack(SerialLineReadBack& line) const;

private:
    // The reader thread body.
    void readerLoop();
    bool openSerialPort();
    void readSerial(std::span<std::byte> buffer);
    void readUdp(std::span<std::byte> buffer);
    // Makes the UDP socket on the starting thread, so that a failure is known
    // (status 10 to 14) when start returns; the reader then reports it.
    void openUdpSocket();
    void onSerialLost();
    // One read or datagram: decoded, and a report sent when it wrote a field,
    // else a check whether the input time-out is due.
    void takeInput(std::span<const std::byte> bytes);
    // Input that decoded (a frame passing its check, a recognised line):
    // restarts the time-out, or ends it.
    void noteDecodedInput();
    // A wait ended without decoded input: enters the time-out when due.
    void checkInputTimeout();

    // The device's settings as they were when the object was made.
    const settings::DeviceSettings settings_;
    Client& client_;
    std::atomic<DeviceStatus>& status_;

    std::atomic<bool> running_{false};
    std::thread thread_;
    StopSignal stopSignal_;
    SerialHandle serial_;
    UdpSocket socket_;
    bool udpReady_ = false;  // written by start before the reader exists
    // The local UDP port actually bound (0 before, or when binding failed).
    std::atomic<std::uint16_t> boundUdpPort_{0};
    InputTimeout timeout_;
    DeviceStatus statusBeforeTimeout_ = DeviceStatus::Ok;  // reader thread

    mutable std::mutex mutex_;
    SerialOpenFailure openFailure_;  // guarded by mutex_
    SerialLineReadBack readBack_;    // guarded by mutex_
    bool hasReadBack_ = false;       // guarded by mutex_
};

}  // namespace tessaly::device
