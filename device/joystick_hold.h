// JoystickHold: one device's hold on its vJoy joystick. It binds the id
// (what initialize finds), sends the position reports, sets the safe state,
// and gives the id back or keeps it for the object that restarts the device.
// Which object of the process holds each id is a process-wide record of hold
// tokens, so that an object replaced after an unplug and destroyed late never
// takes the joystick from its successor.
// Must never depend on a toolkit, the shell or the reader.
//
// Threading: acquire and release run on the user-interface thread while no
// reader thread runs; send and sendCentred run on the reader thread, or on
// the user-interface thread once the reader has ended. isInitialised,
// isVJoyReady and drives are written only while no reader runs, so they are
// plain values; holds reads the process-wide record and is safe anywhere.
#pragma once

#include <array>
#include <cstdint>

#include "device/device_status.h"
#include "device/vjoy_abi.h"

namespace tessaly::device {

// Axis value (-128 to 128 after inversion) to the driver's 0 to 32768.
std::int32_t mapAxisToReport(std::int32_t value);

// The report sent for a controller state (inversion already applied).
VJoyPositionReport makePositionReport(unsigned joystickId, std::int32_t x, std::int32_t y,
                                      const std::array<bool, 6>& buttons);

class JoystickHold {
public:
    // What binding the id found; accepted is false only for a version
    // mismatch or an id owned by another process.
    struct Binding {
        DeviceStatus status = DeviceStatus::Unknown;
        bool accepted = true;
    };

    explicit JoystickHold(unsigned joystickId);
    JoystickHold(const JoystickHold&) = delete;
    JoystickHold& operator=(const JoystickHold&) = delete;

    // Loads the vJoy library when needed and binds the id: acquires it when
    // free, takes it over when this process owns it already.
    Binding acquire();
    // Sends one position report (axes -128 to 128, after inversion) when the
    // driver may be called; acquires an id that became free on the way.
    void send(std::int32_t x, std::int32_t y, const std::array<bool, 6>& keys);
    // Centred, every key released: only on a joystick this object acquired
    // and still holds, never acquired just to centre it.
    void sendCentred();
    // Gives the id back when this process owns it and this object still
    // holds it, or with keepAcquired leaves it acquired for the object that
    // restarts the device. Once; later calls do nothing.
    void release(bool keepAcquired);

    // Reports may be sent (set by acquire unless it refused, cleared by release).
    bool isInitialised() const { return initialised_; }
    // The driver answered; it is called only while this is set.
    bool isVJoyReady() const { return vJoyReady_; }
    // True while this object is the one of the process that holds the id.
    bool holds() const;

private:
    Binding bindEnabledDriver();
    Binding bindByDriverStatus();
    bool acquireAndReset();
    void markHeld();
    // Clears the hold when this object has it; true when it had.
    bool letGo();

    const unsigned joystickId_;
    const std::uint64_t ownerToken_;  // unique in the process, never 0
    bool initialised_ = false;
    bool vJoyReady_ = false;
    bool drives_ = false;  // acquired (or already ours); cleared when given back
    bool released_ = false;
};

}  // namespace tessaly::device
