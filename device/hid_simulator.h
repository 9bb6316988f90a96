// HIDSimulator: the running bridge of one configured device. It owns the
// controller source (serial port or local UDP port), a reader thread that
// decodes the controller's input, and the binding to one vJoy device to which
// it sends a position report after every buffer that changed the state.
// When its input stops for good (stop, a lost port) or for InputTimeoutMs, the
// joystick is set to the safe state: centred, every key released.
// Must never depend on a toolkit, the shell or the settings file (only the
// plain DeviceSettings record).
//
// It is the face of three roles, each with its own threading rule in its
// header: JoystickHold (binding the vJoy id, reports, safe state, giving the
// id back), SourceReader (the source, the reader thread, the input time-out)
// and InputMonitor (the live monitor's figures). What is its own is the
// controller state, guarded by stateMutex_ and written by the reader thread,
// and the status. Construction, initialize, start, stop, releaseJoystick and
// destruction run on the user-interface thread. The decoding itself is
// controller_decoder.h's, pure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "device/axis_shaping.h"
#include "device/controller_decoder.h"
#include "device/device_status.h"
#include "device/input_monitor.h"
#include "device/joystick_hold.h"
#include "device/source_reader.h"
#include "settings/device_settings.h"

namespace tessaly::device {

class HIDSimulator final : private SourceReader::Client {
public:
    // Copies the settings fields; zero controller state, status 8. entryKey:
    // the device entry this object is made from (0: none).
    explicit HIDSimulator(const settings::DeviceSettings& settings, std::uint64_t entryKey = 0);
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

    // The live monitor's view of this device (any thread; short locks).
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

    // The device entry this object was made from (0: none).
    std::uint64_t entryKey() const { return entryKey_; }
    // The reader thread runs while set; set by start, cleared by stop. Any thread.
    bool isRunning() const { return reader_.isRunning(); }
    // Written by initialize, by start (UDP set-up) and by the reader thread
    // (the input time-out); any thread (a lone value, published to the window
    // by the post).
    DeviceStatus status() const { return status_.load(std::memory_order_relaxed); }
    // Set by initialize when the object may run; reports are sent only while set.
    bool isInitialised() const { return joystick_.isInitialised(); }
    // Set by initialize once the driver answered; it is called only while set.
    bool isVJoyReady() const { return joystick_.isVJoyReady(); }
    // True while this object is the one of this process that holds its
    // JoystickId: it acquired the id, or took it over from an object it
    // replaced; a newer object for the same id takes it over in turn.
    bool holdsJoystick() const { return joystick_.holds(); }

    // Why the serial port did not open (none when it opened or is not tried
    // yet); any thread, once the reader has posted its lost-port notice.
    SerialOpenFailure openFailure() const;

    // The serial line as the driver reported it right after the reader
    // opened the port (false: not opened yet, not serial, or no answer).
    // Any thread; a short lock.
    bool serialReadBack(SerialLineReadBack& line) const { return reader_.serialReadBack(line); }
    // The local UDP port bound (0: none). Any thread.
    std::uint16_t boundUdpPort() const { return reader_.boundUdpPort(); }

private:
    // The reader's client (reader thread): the monitor's count and decodeBuffer,
    // sendReport, sendSafeState.
    bool decodeInput(std::span<const std::byte> bytes) override;
    void reportInput() override { sendReport(); }
    void inputStopped() override { sendSafeState(); }

    const std::uint64_t entryKey_;
    const AxisShaping shapingX_;
    const AxisShaping shapingY_;
    mutable std::mutex stateMutex_;
    ControllerState state_;  // guarded by stateMutex_
    std::atomic<DeviceStatus> status_{DeviceStatus::Unknown};
    JoystickHold joystick_;
    InputMonitor monitor_;
    // Last: destroyed first, so its thread has ended before the rest goes.
    SourceReader reader_;
};

}  // namespace tessaly::device
