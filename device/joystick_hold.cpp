// JoystickHold: binding a vJoy id, the position reports, the safe state and
// giving the id back, with the process-wide record of who holds each id.
// Must never depend on a toolkit, the shell or the reader.
#include "device/joystick_hold.h"

#include <algorithm>
#include <atomic>

#include "device/vjoy_binding.h"

namespace tessaly::device {

namespace {

constexpr int buttonsNeeded = 6;

// Which object of this process holds each vJoy id (its owner token; 0: none):
// the one that acquired it, or the newest one made for an id this process
// already held. Only the holder gives the id back. An object replaced after
// an unplug may live on (an open notice box holds it) while its successor
// drives the same id; destroyed late, it must not take the joystick away.
std::array<std::atomic<std::uint64_t>, VJOY_LAST_ID + 1> joystickHolders{};
std::atomic<std::uint64_t> lastOwnerToken{0};

}  // namespace

std::int32_t mapAxisToReport(std::int32_t value) {
    const std::int32_t mapped = ((value + 127) * 32768) / 254;
    return std::clamp(mapped, std::int32_t{0}, std::int32_t{32768});
}

VJoyPositionReport makePositionReport(unsigned joystickId, std::int32_t x, std::int32_t y,
                                      const std::array<bool, 6>& buttons) {
    VJoyPositionReport report{};
    report.deviceId = static_cast<std::uint8_t>(joystickId);
    report.axisX = mapAxisToReport(x);
    report.axisY = mapAxisToReport(y);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i]) report.buttons |= 1u << i;
    }
    return report;
}

JoystickHold::JoystickHold(unsigned joystickId) : joystickId_(joystickId), ownerToken_(++lastOwnerToken) {}

JoystickHold::Binding JoystickHold::acquire() {
    Binding binding;
    if (!isVJoyLibraryLoaded() && !loadVJoyLibrary()) {
        binding.status = DeviceStatus::Simulation;
    } else if (!isVJoyIdInRange(joystickId_)) {
        binding.status = DeviceStatus::InvalidId;
    } else if (vjoy::vJoyEnabled() == 0) {
        binding.status = DeviceStatus::DriverDisabled;
    } else {
        binding = bindEnabledDriver();
    }
    initialised_ = binding.accepted;
    // Acquired (or already ours): the joystick this object sets to the safe state.
    drives_ = vJoyReady_ && (binding.status == DeviceStatus::Ok || binding.status == DeviceStatus::Incomplete);
    return binding;
}

JoystickHold::Binding JoystickHold::bindEnabledDriver() {
    vJoyReady_ = true;
    unsigned short libraryVersion = 0;
    unsigned short driverVersion = 0;
    if (vjoy::DriverMatch(&libraryVersion, &driverVersion) == 0) return {DeviceStatus::VersionMismatch, false};
    return bindByDriverStatus();
}

JoystickHold::Binding JoystickHold::bindByDriverStatus() {
    const unsigned id = joystickId_;
    switch (vjoy::GetVJDStatus(id)) {
    case VJOY_OWNED_HERE:
        // Taken over from an object this one replaces.
        markHeld();
        return {DeviceStatus::Ok, true};
    case VJOY_FREE: {
        if (vjoy::AcquireVJD(id) == 0) return {DeviceStatus::AcquireFailed, true};
        markHeld();
        const bool complete = vjoy::GetVJDAxisExist(id, VJOY_USAGE_X) != 0 &&
                              vjoy::GetVJDAxisExist(id, VJOY_USAGE_Y) != 0 &&
                              vjoy::GetVJDButtonNumber(id) >= buttonsNeeded;
        vjoy::ResetVJD(id);
        return {complete ? DeviceStatus::Ok : DeviceStatus::Incomplete, true};
    }
    case VJOY_OWNED_ELSEWHERE:
        return {DeviceStatus::OwnedElsewhere, false};
    case VJOY_MISSING:
        return {DeviceStatus::DeviceMissing, true};
    default:
        return {acquireAndReset() ? DeviceStatus::Ok : DeviceStatus::AcquireFailed, true};
    }
}

bool JoystickHold::acquireAndReset() {
    if (vjoy::AcquireVJD(joystickId_) == 0) return false;
    markHeld();
    vjoy::ResetVJD(joystickId_);
    return true;
}

void JoystickHold::send(std::int32_t x, std::int32_t y, const std::array<bool, 6>& keys) {
    if (!vJoyReady_) return;  // simulation mode
    switch (vjoy::GetVJDStatus(joystickId_)) {
    case VJOY_OWNED_HERE:
        break;
    case VJOY_FREE:
        if (vjoy::AcquireVJD(joystickId_) == 0) return;
        markHeld();
        break;
    default:
        return;
    }
    VJoyPositionReport report = makePositionReport(joystickId_, x, y, keys);
    vjoy::UpdateVJD(joystickId_, &report);
}

void JoystickHold::sendCentred() {
    // A successor may have taken the joystick over.
    if (!initialised_ || !drives_ || !holds()) return;
    VJoyPositionReport report = makePositionReport(joystickId_, 0, 0, {});
    vjoy::UpdateVJD(joystickId_, &report);
}

void JoystickHold::release(bool keepAcquired) {
    if (released_) return;
    released_ = true;
    // Kept: this object keeps its hold until the object that restarts the
    // device takes the joystick over.
    if (keepAcquired || !initialised_) return;
    drives_ = false;
    const bool ownedHere = vjoy::vJoyEnabled() != 0 && vjoy::GetVJDStatus(joystickId_) == VJOY_OWNED_HERE;
    // Only the object that still holds the id gives it back.
    if (letGo() && ownedHere) vjoy::RelinquishVJD(joystickId_);
    initialised_ = false;
}

void JoystickHold::markHeld() {
    if (isVJoyIdInRange(joystickId_)) joystickHolders[joystickId_].store(ownerToken_);
}

bool JoystickHold::letGo() {
    if (!isVJoyIdInRange(joystickId_)) return false;
    std::uint64_t mine = ownerToken_;
    return joystickHolders[joystickId_].compare_exchange_strong(mine, 0);
}

bool JoystickHold::holds() const {
    return isVJoyIdInRange(joystickId_) && joystickHolders[joystickId_].load() == ownerToken_;
}

}  // namespace tessaly::device
