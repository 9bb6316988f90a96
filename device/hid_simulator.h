// HIDSimulator: the running bridge of one configured device. It owns the
// controller source (serial port or local UDP port), a reader thread that
// decodes the controller's input, and the binding to one vJoy device to which
// it sends a position report after every buffer that changed the state.
// When its input stops for good (stop, a lost port) or for InputTimeoutMs, the
// joystick is set to the safe state: centred, every key released.
// Must never depend on a toolkit, the shell or the settings file (only the
// plain DeviceSettings record).
//
// Threading: construction, initialize, start, stop and destruction run on the
// user-interface thread. The reader thread owns the source while it runs and
// shares with other threads only the controller state and the monitor's
// figures (under stateMutex_ or atomic), `running` and `status`. The decoding
// itself is controller_decoder.h's, pure.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/axis_shaping.h"
#include "device/controller_decoder.h"
#include "device/device_status.h"
#include "device/input_monitor.h"
#include "device/serial_port.h"
#include "device/stop_signal.h"
#include "device/udp_socket.h"
#include "device/vjoy_abi.h"
#include "settings/device_settings.h"

// Axis value (-128 to 128 after inversion) to the driver's 0 to 32768.
std::int32_t mapAxisToReport(std::int32_t value);

// The report sent for a controller state (inversion already applied).
VJoyPositionReport makePositionReport(unsigned joystickId, std::int32_t x, std::int32_t y,
                                      const std::array<bool, 6>& buttons);

class HIDSimulator {
public:
    // Copies the settings fields; zero controller state, status 8.
    explicit HIDSimulator(const DeviceSettings& settings);
    // stop(), then releaseJoystick(false) unless that was done.
    ~HIDSimulator();
    HIDSimulator(const HIDSimulator&) = delete;
    HIDSimulator& operator=(const HIDSimulator&) = delete;

    // Binds the vJoy device; sets status, initialised and vJoyReady. False
    // only for a version mismatch (3) or a device owned elsewhere (4).
    bool initialize();
    // Sets running and starts the reader thread, unless running is set. A UDP
    // device's socket is made first, here: status tells at once whether it failed.
    void start();
    // Ends the reader thread (joins it), closes the source and sets the
    // joystick to the safe state. Never undone.
    void stop();
    // After stop (user-interface thread): gives the vJoy device back when this
    // process owns it, or with keepAcquired leaves it acquired, centred with
    // every key released, for the object that restarts this device (then this
    // object never gives it back). Once; later calls do nothing.
    void releaseJoystick(bool keepAcquired);
    // The text of status.
    std::wstring statusText() const;

    // The live monitor's view of this device (any thread; a short lock).
    InputSnapshot inputSnapshot() const;
    // While set, the reader also keeps a copy of the last bytes received
    // (InputSnapshot::recent); off by default, so an unwatched device pays nothing.
    void setMonitored(bool monitored);

    // Decodes one buffer (reader thread; also callable directly) and commits
    // the fields it wrote to the controller state under the lock, once. True
    // when a field of the controller state was written.
    bool decodeBuffer(const std::uint8_t* bytes, std::size_t length);

    // Maps the controller state (trim, dead zone, inversion) to a position
    // report and sends it.
    void sendReport();
    // Zeroes the controller state and sends the centred report with every key
    // released, when this process drives the joystick.
    void sendSafeState();

    // Settings copy; never changes while the object lives.
    const std::wstring Name;
    const int ConnectionType;
    const std::wstring SerialPort;
    const int BaudRate;
    const int UdpPort;
    const unsigned JoystickId;
    const bool InvertXAxis;
    const bool InvertYAxis;
    const std::wstring UdpBindAddress;
    const std::wstring UdpAllowedSenders;

    // The device entry this object was made from (0: none). Written once by
    // createRuntimeObject before the reader starts; user-interface thread only.
    std::uint64_t entryKey = 0;

    // Reader thread runs while set; set before the thread starts, cleared by stop.
    std::atomic<bool> running{false};

    // Set by initialize on the creating thread before the reader exists.
    bool initialised = false;
    bool vJoyReady = false;
    // Written by initialize and by the reader thread during UDP set-up; read
    // anywhere (relaxed: a lone value, published to the window by the post).
    std::atomic<DeviceStatus> status{DeviceStatus::Unknown};

    // True while this object is the one of this process that holds its
    // JoystickId: it acquired the id, or took it over from an object it
    // replaced; a newer object for the same id takes it over in turn.
    bool holdsJoystick() const;

    // Why the serial port did not open (none when it opened or is not tried
    // yet); any thread, once the reader has posted its lost-port notice.
    SerialOpenFailure openFailure() const;

    // The serial line as the driver reported it right after the reader
    // opened the port (false: not opened yet, not serial, or no answer).
    // Any thread; a short lock.
    bool serialReadBack(SerialLineReadBack& line) const;
    // The local UDP port bound (0: none). Any thread.
    std::uint16_t boundUdpPort() const { return boundUdpPort_.load(std::memory_order_relaxed); }

private:
    // Tests reach the bound UDP port through this (tests/device).
    friend class HIDSimulatorTestAccess;

    // The reader thread body and the serial open (reader thread).
    void readerLoop();
    bool openSerialPort();
    void readSerial(std::span<std::byte> buffer);
    void readUdp(std::span<std::byte> buffer);
    // Makes the UDP socket on the starting thread, so that a failure is known
    // (status 10 to 14) when start returns; the reader then reports it.
    void openUdpSocket();
    void onSerialLost();
    void holdJoystick();
    // Clears the hold when this object has it; true when it had.
    bool letGoOfJoystick();
    // Reader thread: one read or datagram; decoded, and a report sent when it
    // wrote a field, else a check whether the input time-out is due.
    void takeInput(std::span<const std::byte> bytes);
    // Reader thread: bytes arrived (the monitor's last input and copy).
    void noteBytes(std::span<const std::byte> bytes);
    // Reader thread: input that decoded (a frame passing its check, a
    // recognised line); restarts the time-out, or ends it.
    void noteDecodedInput();
    // Reader thread: the wait for input before the time-out is due (-1: none).
    int inputWaitMs() const;
    // When the input time-out is due (the last input that decoded, or the reader's start, plus InputTimeoutMs).
    std::chrono::steady_clock::time_point inputDueTime() const;
    // Reader thread: a wait ended without input; enters the time-out when due.
    void checkInputTimeout();

    std::thread readerThread_;
    StopSignal stopSignal_;
    SerialHandle serial_;
    UdpSocket socket_;
    // The local UDP port actually bound (0 before, or when binding failed).
    std::atomic<std::uint16_t> boundUdpPort_{0};
    mutable std::mutex stateMutex_;
    ControllerState state_;          // guarded by stateMutex_
    SerialOpenFailure openFailure_;  // guarded by stateMutex_
    SerialLineReadBack readBack_;    // guarded by stateMutex_
    bool hasReadBack_ = false;       // guarded by stateMutex_
    bool joystickReleased_ = false;  // user-interface thread
    bool drivesJoystick_ = false;    // set by initialize, cleared when given back (reader stopped)
    const AxisShaping shapingX_;
    const AxisShaping shapingY_;
    const int inputTimeoutMs_;

    // The monitor's figures. Guarded by stateMutex_: what was last sent.
    std::array<bool, 6> sentKeys_{};
    std::int32_t sentX_ = 0;
    std::int32_t sentY_ = 0;
    // Counters and times: written by the reader thread only.
    std::atomic<std::uint64_t> reports_{0};
    std::atomic<std::uint64_t> badCheckFrames_{0};
    std::atomic<std::uint64_t> ignoredLines_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<bool> hasInput_{false};
    std::atomic<std::chrono::steady_clock::rep> lastInputTicks_{0};
    std::atomic<std::chrono::steady_clock::rep> waitingSinceTicks_{0};  // reader start, then last decoded input
    std::atomic<bool> timedOut_{false};
    DeviceStatus statusBeforeTimeout_ = DeviceStatus::Ok;  // reader thread
    // The last bytes received, a ring; kept only while monitored.
    std::atomic<bool> monitored_{false};
    mutable std::mutex recentMutex_;
    std::array<std::uint8_t, 64> recent_{};  // guarded by recentMutex_
    std::size_t recentEnd_ = 0;              // guarded by recentMutex_: next write
    std::size_t recentLength_ = 0;           // guarded by recentMutex_
    bool udpReady_ = false;                  // written by start before the reader exists
    const std::uint64_t ownerToken_;         // unique in the process, never 0
};
