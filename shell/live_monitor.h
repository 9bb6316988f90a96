// The live monitor of one configured device: while it is open it marks the
// device's runtime object as monitored, reads its snapshot on the monitor
// timer and hands the view a frame to draw; closing it (by the user or the
// logic) clears the mark and stops the timer, and nothing else changes.
// The device is followed by its entry key, so a reload or an applied change
// (a new runtime object) keeps the monitor on the same device.
// Toolkit-free; user-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/input_monitor.h"
#include "shell/monitor_frame.h"

namespace tessaly::device {

class HIDSimulator;

}  // namespace tessaly::device

namespace tessaly::shell {

class WindowView;

class LiveMonitor {
public:
    using Clock = std::chrono::steady_clock;

    LiveMonitor() = default;
    ~LiveMonitor();
    LiveMonitor(const LiveMonitor&) = delete;
    LiveMonitor& operator=(const LiveMonitor&) = delete;

    void attachView(WindowView* view) { view_ = view; }

    // Opens (or moves) the monitor onto the device entry with this key.
    void open(std::uint64_t entryKey, const std::wstring& deviceName);
    // Closes the window and forgets the device; nothing when not open.
    void close();
    // The user closed the window: forget the device.
    void onClosedByUser();
    // The monitor timer expired: read and show.
    void tick();
    // The device was renamed.
    void setDeviceName(const std::wstring& deviceName) {
        name_ = deviceName;
        tick();
    }
    // The language changed: show the texts again.
    void retext() { tick(); }

    bool isOpen() const { return entryKey_ != 0; }
    std::uint64_t entryKey() const { return entryKey_; }

    // The frame for one snapshot (nullptr: the device is not running), the
    // rate already known and the time of the reading. Public for the tests.
    static MonitorFrame frameOf(const std::wstring& deviceName, const device::InputSnapshot* snapshot,
                                double reportsPerSecond, Clock::time_point now);
    // The bytes as hexadecimal, 16 to a line.
    static std::wstring hexLines(const std::uint8_t* bytes, std::size_t length);

private:
    void release();

    WindowView* view_ = nullptr;
    std::uint64_t entryKey_ = 0;
    std::wstring name_;
    std::weak_ptr<device::HIDSimulator> watched_;
    // Reports per second: counted over at least a second.
    std::uint64_t rateReports_ = 0;
    Clock::time_point rateStart_{};
    double rate_ = 0.0;
};

}  // namespace tessaly::shell
