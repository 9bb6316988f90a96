// HIDSimulator's side of the live monitor: the snapshot copied out for the
// window and the switch that turns the copy of the last bytes on and off.
// Must never depend on a toolkit or the shell.
#include "device/hid_simulator.h"

InputSnapshot HIDSimulator::inputSnapshot() const {
    std::lock_guard lock(stateMutex);
    return monitor_;
}

void HIDSimulator::setMonitored(bool monitored) {
    monitored_.store(monitored, std::memory_order_relaxed);
    if (monitored) return;
    std::lock_guard lock(stateMutex);
    monitor_.recentLength = 0;
}
