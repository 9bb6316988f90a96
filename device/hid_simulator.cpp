// HIDSimulator: its roles put together. The controller state and its
// shaping into reports are its own; the joystick, the source and the
// monitor's figures are the roles'.
// Must never depend on a toolkit or the shell.
#include "device/hid_simulator.h"

#include "device/diagnostics.h"

namespace tessaly::device {

HIDSimulator::HIDSimulator(const settings::DeviceSettings& settings, std::uint64_t entryKey)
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
      entryKey_(entryKey),
      shapingX_{settings::clampedCenterTrim(settings.CenterX), settings::clampedDeadZone(settings.DeadZoneX)},
      shapingY_{settings::clampedCenterTrim(settings.CenterY), settings::clampedDeadZone(settings.DeadZoneY)},
      joystick_(settings.JoystickId),
      reader_(settings, *this, status_) {}

HIDSimulator::~HIDSimulator() {
    stop();
    releaseJoystick(false);
}

bool HIDSimulator::initialize() {
    const JoystickHold::Binding binding = joystick_.acquire();
    status_.store(binding.status, std::memory_order_relaxed);
    writeDebugLine(L"设备 '" + Name + L"' (ID: " + std::to_wstring(static_cast<int>(JoystickId)) + L") 初始化状态: " +
                   statusText());
    return binding.accepted;
}

void HIDSimulator::start() { reader_.start(); }

void HIDSimulator::stop() {
    if (!reader_.stop()) return;
    // The input stopped for good: no game may see a key held from before.
    sendSafeState();
}

void HIDSimulator::releaseJoystick(bool keepAcquired) { joystick_.release(keepAcquired); }

std::wstring HIDSimulator::statusText() const { return statusTextOf(status()); }

SerialOpenFailure HIDSimulator::openFailure() const { return reader_.openFailure(); }

InputSnapshot HIDSimulator::inputSnapshot() const {
    InputSnapshot snapshot;
    {
        std::lock_guard lock(stateMutex_);
        snapshot.rawX = state_.axisX;
        snapshot.rawY = state_.axisY;
    }
    monitor_.fill(snapshot);
    snapshot.timedOut = reader_.isTimedOut();
    return snapshot;
}

void HIDSimulator::setMonitored(bool monitored) { monitor_.setMonitored(monitored); }

bool HIDSimulator::decodeInput(std::span<const std::byte> bytes) {
    monitor_.noteBytes(bytes);
    return decodeBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool HIDSimulator::decodeBuffer(const std::uint8_t* bytes, std::size_t length) {
    // Decoded outside the lock into a scratch state; only the fields the
    // buffer wrote are copied in, so the report sees one buffer whole.
    ControllerState decoded;
    const ControllerChanges changes = decode({bytes, length}, decoded);
    monitor_.noteDecode(changes.badCheck, changes.ignoredLines);
    if (!changes.any()) return false;
    std::lock_guard lock(stateMutex_);
    applyChanges(decoded, changes, state_);
    return true;
}

void HIDSimulator::sendReport() {
    if (!joystick_.isInitialised()) return;
    ControllerState state;
    {
        std::lock_guard lock(stateMutex_);
        state = state_;
    }
    std::int32_t x = shapeAxis(state.axisX, shapingX_);
    std::int32_t y = shapeAxis(state.axisY, shapingY_);
    if (InvertXAxis) x = -x;
    if (InvertYAxis) y = -y;
    monitor_.noteSent(x, y, state.buttons);
    monitor_.countReport();
    joystick_.send(x, y, state.buttons);
}

void HIDSimulator::sendSafeState() {
    {
        std::lock_guard lock(stateMutex_);
        state_ = {};
    }
    monitor_.noteSent(0, 0, {});
    joystick_.sendCentred();
}

}  // namespace tessaly::device
