// HIDSimulator's life and its driver side: construction, initialize, start,
// stop, destruction, status texts and the position report.
// Must never depend on a toolkit or the shell.
#include "device/hid_simulator.h"

#include <algorithm>
#include <array>

#include "device/diagnostics.h"
#include "device/vjoy_binding.h"

namespace {

constexpr int buttonsNeeded = 6;

// Which object of this process holds each vJoy id (its ownerToken; 0: none):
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

HIDSimulator::HIDSimulator(const DeviceSettings& settings)
    : Name(settings.Name),
      ConnectionType(settings.ConnectionType),
      SerialPort(settings.SerialPort),
      BaudRate(settings.BaudRate),
      UdpPort(settings.UdpPort),
      JoystickId(settings.JoystickId),
      InvertXAxis(settings.InvertXAxis),
      InvertYAxis(settings.InvertYAxis),
      UdpBindAddress(settings.UdpBindAddress),
      UdpAllowedSenders(settings.UdpAllowedSenders),
      shapingX_{clampedCenterTrim(settings.CenterX), clampedDeadZone(settings.DeadZoneX)},
      shapingY_{clampedCenterTrim(settings.CenterY), clampedDeadZone(settings.DeadZoneY)},
      inputTimeoutMs_(clampedInputTimeout(settings.InputTimeoutMs)),
      ownerToken_(++lastOwnerToken) {}

HIDSimulator::~HIDSimulator() {
    stop();
    releaseJoystick(false);
}

void HIDSimulator::releaseJoystick(bool keepAcquired) {
    if (joystickReleased_) return;
    joystickReleased_ = true;
    // Kept: this object keeps its hold until the object that restarts the
    // device takes the joystick over.
    if (keepAcquired || !initialised) return;
    drivesJoystick_ = false;
    const bool ownedHere = vjoy::vJoyEnabled() != 0 && vjoy::GetVJDStatus(JoystickId) == VJOY_OWNED_HERE;
    // Only the object that still holds the id gives it back.
    if (letGoOfJoystick() && ownedHere) vjoy::RelinquishVJD(JoystickId);
    initialised = false;
}

bool HIDSimulator::decodeBuffer(const std::uint8_t* bytes, std::size_t length) {
    // Decoded outside the lock into a scratch state; only the fields the
    // buffer wrote are copied in, so the report sees one buffer whole.
    ControllerState decoded;
    const ControllerChanges changes = decode({bytes, length}, decoded);
    // The monitor's counters (reader thread only writes them).
    if (changes.badCheck) badCheckFrames_.fetch_add(1, std::memory_order_relaxed);
    if (changes.ignoredLines != 0) ignoredLines_.fetch_add(changes.ignoredLines, std::memory_order_relaxed);
    if (!changes.any()) return false;
    std::lock_guard lock(stateMutex_);
    applyChanges(decoded, changes, state_);
    return true;
}

void HIDSimulator::holdJoystick() {
    if (isVJoyIdInRange(JoystickId)) joystickHolders[JoystickId].store(ownerToken_);
}

bool HIDSimulator::letGoOfJoystick() {
    if (!isVJoyIdInRange(JoystickId)) return false;
    std::uint64_t mine = ownerToken_;
    return joystickHolders[JoystickId].compare_exchange_strong(mine, 0);
}

bool HIDSimulator::holdsJoystick() const {
    return isVJoyIdInRange(JoystickId) && joystickHolders[JoystickId].load() == ownerToken_;
}

std::wstring HIDSimulator::statusText() const { return statusTextOf(status.load(std::memory_order_relaxed)); }

bool HIDSimulator::initialize() {
    const unsigned id = JoystickId;
    bool result = true;
    DeviceStatus code = DeviceStatus::Unknown;
    if (!isVJoyLibraryLoaded() && !loadVJoyLibrary()) {
        code = DeviceStatus::Simulation;
        initialised = true;
    } else if (!isVJoyIdInRange(id)) {
        code = DeviceStatus::InvalidId;
        initialised = true;
    } else if (vjoy::vJoyEnabled() == 0) {
        code = DeviceStatus::DriverDisabled;
        initialised = true;
    } else {
        vJoyReady = true;
        unsigned short libraryVersion = 0;
        unsigned short driverVersion = 0;
        if (vjoy::DriverMatch(&libraryVersion, &driverVersion) == 0) {
            code = DeviceStatus::VersionMismatch;
            result = false;
        } else {
            switch (vjoy::GetVJDStatus(id)) {
            case VJOY_OWNED_HERE:
                // Taken over from an object this one replaces.
                holdJoystick();
                code = DeviceStatus::Ok;
                initialised = true;
                break;
            case VJOY_FREE:
                if (vjoy::AcquireVJD(id) == 0) {
                    code = DeviceStatus::AcquireFailed;
                } else {
                    holdJoystick();
                    const bool complete = vjoy::GetVJDAxisExist(id, VJOY_USAGE_X) != 0 &&
                                          vjoy::GetVJDAxisExist(id, VJOY_USAGE_Y) != 0 &&
                                          vjoy::GetVJDButtonNumber(id) >= buttonsNeeded;
                    code = complete ? DeviceStatus::Ok : DeviceStatus::Incomplete;
                    vjoy::ResetVJD(id);
                }
                initialised = true;
                break;
            case VJOY_OWNED_ELSEWHERE:
                code = DeviceStatus::OwnedElsewhere;
                result = false;
                break;
            case VJOY_MISSING:
                code = DeviceStatus::DeviceMissing;
                initialised = true;
                break;
            default:
                initialised = true;
                if (vjoy::AcquireVJD(id) != 0) {
                    holdJoystick();
                    vjoy::ResetVJD(id);
                    code = DeviceStatus::Ok;
                } else {
                    code = DeviceStatus::AcquireFailed;
                }
                break;
            }
        }
    }
    status.store(code, std::memory_order_relaxed);
    // Acquired (or already ours): the joystick this object sets to the safe state.
    drivesJoystick_ = vJoyReady && (code == DeviceStatus::Ok || code == DeviceStatus::Incomplete);
    writeDebugLine(L"设备 '" + Name + L"' (ID: " + std::to_wstring(static_cast<int>(id)) + L") 初始化状态: " +
                   statusText());
    return result;
}

void HIDSimulator::start() {
    if (running.exchange(true)) return;
    if (ConnectionType == CONNECTION_UDP) openUdpSocket();
    try {
        readerThread_ = std::thread([this] { readerLoop(); });
    } catch (...) {
        running = false;
        throw;
    }
}

void HIDSimulator::stop() {
    if (!running.load()) return;
    running.store(false);
    stopSignal_.raise();
    if (readerThread_.joinable() && readerThread_.get_id() != std::this_thread::get_id()) {
        readerThread_.join();
        readerThread_ = std::thread();
    }
    serial_.close();
    socket_.close();
    // The input stopped for good: no game may see a key held from before.
    sendSafeState();
}

void HIDSimulator::sendReport() {
    if (!initialised) return;
    ControllerState state;
    std::int32_t x = 0;
    std::int32_t y = 0;
    {
        // One lock per report: the state read and what the monitor shows as sent.
        std::lock_guard lock(stateMutex_);
        state = state_;
        x = shapeAxis(state.axisX, shapingX_);
        y = shapeAxis(state.axisY, shapingY_);
        if (InvertXAxis) x = -x;
        if (InvertYAxis) y = -y;
        sentX_ = x;
        sentY_ = y;
        sentKeys_ = state.buttons;
    }
    reports_.fetch_add(1, std::memory_order_relaxed);
    if (!vJoyReady) return;  // simulation mode

    switch (vjoy::GetVJDStatus(JoystickId)) {
    case VJOY_OWNED_HERE:
        break;
    case VJOY_FREE:
        if (vjoy::AcquireVJD(JoystickId) == 0) return;
        holdJoystick();
        break;
    default:
        return;
    }
    VJoyPositionReport report = makePositionReport(JoystickId, x, y, state.buttons);
    vjoy::UpdateVJD(JoystickId, &report);
}

void HIDSimulator::sendSafeState() {
    {
        std::lock_guard lock(stateMutex_);
        state_ = {};
        sentX_ = 0;
        sentY_ = 0;
        sentKeys_ = {};
    }
    // Only a joystick this object acquired and still holds (a successor may
    // have taken it over); never acquired just to centre it.
    if (!initialised || !drivesJoystick_ || !holdsJoystick()) return;
    VJoyPositionReport report = makePositionReport(JoystickId, 0, 0, {});
    vjoy::UpdateVJD(JoystickId, &report);
}
