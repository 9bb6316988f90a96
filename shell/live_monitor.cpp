// The live monitor's logic; see live_monitor.h.
#include "shell/live_monitor.h"

#include <cstdio>

#include "device/runtime_list.h"
#include "shell/ui_text.h"
#include "shell/window_view.h"

namespace tessaly::shell {

namespace {

// The rate is recomputed only once at least this long has passed since its window began, so a fast
// timer does not make it jump between readings.
constexpr auto kRatePeriod = std::chrono::seconds(1);
constexpr std::size_t kBytesPerLine = 16;

std::wstring oneDecimal(double value) {
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%.1f", value);
    return text;
}

}  // namespace

LiveMonitor::~LiveMonitor() { release(); }

void LiveMonitor::open(std::uint64_t entryKey, const std::wstring& deviceName) {
    // A key of 0 means closed (isOpen tests entryKey_ != 0), so it is ignored; moving to another
    // key first clears the old device's mark and stops the timer, while reopening the same key
    // keeps watched_.
    if (entryKey == 0) return;
    if (entryKey != entryKey_) release();
    entryKey_ = entryKey;
    name_ = deviceName;
    rateStart_ = {};
    rate_ = 0.0;
    // Without a view the device is remembered but no window or timer is started.
    if (view_ == nullptr) return;
    view_->showMonitor();
    view_->startTimer(MONITOR_TIMER_ID, MONITOR_TIMER_MS);
    // The first frame is drawn at once instead of one timer period later.
    tick();
}

void LiveMonitor::close() {
    if (!isOpen()) return;
    release();
    if (view_ != nullptr) view_->closeMonitor();
}

void LiveMonitor::onClosedByUser() { release(); }

void LiveMonitor::release() {
    // The mark is cleared only when the object still exists, and the timer is stopped only when
    // the monitor was open, so entryKey_ must be zeroed last.
    if (const std::shared_ptr<device::HIDSimulator> object = watched_.lock()) object->setMonitored(false);
    watched_.reset();
    if (entryKey_ != 0 && view_ != nullptr) view_->stopTimer(MONITOR_TIMER_ID);
    entryKey_ = 0;
}

void LiveMonitor::tick() {
    if (!isOpen() || view_ == nullptr) return;
    const int position = device::findRuntimeObjectOfEntry(entryKey_);
    std::shared_ptr<device::HIDSimulator> object =
        position >= 0 ? device::runtimeList()[static_cast<std::size_t>(position)] : nullptr;
    // A missing entry and a destroyed object both compare as null, so neither counts as a change
    // while nothing was being watched.
    if (object != watched_.lock()) {
        // A reload made a new object for the device: watch that one.
        if (const std::shared_ptr<device::HIDSimulator> old = watched_.lock()) old->setMonitored(false);
        if (object) object->setMonitored(true);
        watched_ = object;
        rateStart_ = {};
        rate_ = 0.0;
    }
    const Clock::time_point now = Clock::now();
    if (!object) {
        view_->setMonitorFrame(frameOf(name_, nullptr, 0.0, now));
        return;
    }
    const device::InputSnapshot snapshot = object->inputSnapshot();
    // The first reading after opening, or after a change of object, only sets the baseline, and
    // the rate stays 0 until a full period has passed; for example, 150 new reports over 1.5 s
    // give 100.0.
    if (rateStart_ == Clock::time_point{}) {
        rateStart_ = now;
        rateReports_ = snapshot.reports;
    } else if (now - rateStart_ >= kRatePeriod) {
        const double seconds = std::chrono::duration<double>(now - rateStart_).count();
        rate_ = static_cast<double>(snapshot.reports - rateReports_) / seconds;
        rateStart_ = now;
        rateReports_ = snapshot.reports;
    }
    view_->setMonitorFrame(frameOf(name_, &snapshot, rate_, now));
}

MonitorFrame LiveMonitor::frameOf(const std::wstring& deviceName, const device::InputSnapshot* snapshot,
                                  double reportsPerSecond, Clock::time_point now) {
    MonitorFrame frame;
    frame.title = uiFormat(Text::MonitorTitle, {deviceName});
    frame.keysCaption = uiText(Text::MonitorKeys);
    frame.axesCaption = uiText(Text::MonitorAxes);
    frame.recentCaption = uiText(Text::MonitorRecentBytes);
    // With no running object only the no-device line is shown, and running stays false.
    if (snapshot == nullptr) {
        frame.lines.push_back(uiText(Text::MonitorNoDevice));
        return frame;
    }
    const device::InputSnapshot& s = *snapshot;
    frame.running = true;
    frame.keys = s.keys;
    frame.x = s.x;
    frame.y = s.y;
    frame.axesText = uiFormat(Text::MonitorAxisValues, {std::to_wstring(s.x), std::to_wstring(s.y),
                                                        std::to_wstring(s.rawX), std::to_wstring(s.rawY)});
    frame.lines.push_back(uiFormat(Text::MonitorReportsPerSecond, {oneDecimal(reportsPerSecond)}));
    if (s.hasInput) {
        const double since = std::chrono::duration<double>(now - s.lastInput).count();
        // A last input stamped after now is shown as 0.0 rather than as a negative time.
        frame.lines.push_back(uiFormat(Text::MonitorSinceInput, {oneDecimal(since < 0 ? 0.0 : since)}));
    } else {
        frame.lines.push_back(uiText(Text::MonitorNoInput));
    }
    frame.lines.push_back(uiFormat(Text::MonitorBadChecks, {std::to_wstring(s.badCheckFrames)}));
    frame.lines.push_back(uiFormat(Text::MonitorIgnoredLines, {std::to_wstring(s.ignoredLines)}));
    if (s.timedOut) frame.lines.push_back(uiText(Text::MonitorTimedOut));
    // The length is capped at the buffer's size, so a larger recentLength never reads past it.
    frame.recentHex = hexLines(s.recent.data(), std::min(s.recentLength, s.recent.size()));
    return frame;
}

// Each byte becomes two upper-case digits, separated by a space, with a newline before every 17th,
// 33rd and later byte; {0x0A, 0xFF} gives "0A FF". The reserve covers two digits and one separator
// per byte.
std::wstring LiveMonitor::hexLines(const std::uint8_t* bytes, std::size_t length) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) text += i % kBytesPerLine == 0 ? L'\n' : L' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace tessaly::shell
