// The relay's status line: see status_report.h.
#include "relay/setup/status_report.h"

#include <cstdio>

namespace skerrit::setup {

using tracking::Ipv4Endpoint;

namespace {

// "12.5": how many a second, to a tenth.
std::string rate(std::uint64_t count, double seconds) {
    char text[32];
    // A span of zero or less gives 0.0 instead of a division by zero; otherwise, for example, 25
    // frames over 2.0 s gives "12.5".
    std::snprintf(text, sizeof text, "%.1f", seconds > 0 ? static_cast<double>(count) / seconds : 0.0);
    return text;
}

// The stored state is cast to PortState, and a value outside the four named states falls out of
// the switch to "?".
const char* portStateText(int state) {
    switch (static_cast<PortState>(state)) {
    case PortState::NotOpen:
        return "not open";
    case PortState::Open:
        return "open";
    case PortState::Lost:
        return "lost";
    case PortState::Stopped:
        return "stopped";
    }
    return "?";
}

// Formatted once, at construction, so that each status line only copies the names instead of
// formatting every endpoint again.
std::vector<std::string> namesOf(const std::vector<Ipv4Endpoint>& destinations) {
    std::vector<std::string> names;
    names.reserve(destinations.size());
    for (const Ipv4Endpoint& destination : destinations) names.push_back(formatEndpoint(destination));
    return names;
}

}  // namespace

// A negative interval becomes 0, which turns the line off. lines_ holds one previous line count
// per controller of `health`, all starting at 0.
StatusReporter::StatusReporter(const RelayHealth& health, std::chrono::seconds interval,
                               const std::vector<Ipv4Endpoint>& destinations, std::vector<std::string> controllerNames,
                               HealthClock::time_point start)
    : health_(health),
      interval_(interval.count() > 0 ? interval : std::chrono::seconds(0)),
      destinationNames_(namesOf(destinations)),
      controllerNames_(std::move(controllerNames)),
      last_(start),
      lines_(health.controllers.size(), 0) {}

std::optional<std::string> StatusReporter::poll(HealthClock::time_point now) {
    // The span runs from the previous line's actual time, not from its due time, so a late poll
    // spreads its counts over the true span. For example, with a 10 s interval, a poll at 10.4 s
    // covers 10.4 s and makes the next line due at 20.4 s.
    if (!enabled() || now < nextDue()) return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - last_).count();
    std::string line = describe(now, seconds);
    last_ = now;
    return line;
}

std::string StatusReporter::describe(HealthClock::time_point now, double seconds) {
    // Each counter is read on its own, so one line may mix slightly different moments. The rates
    // are the growth since the previous line; the first line counts from zero, covering everything
    // since `start`.
    const std::uint64_t received = health_.framesReceived.load(std::memory_order_relaxed);
    const std::uint64_t sent = health_.datagramsSent.load(std::memory_order_relaxed);
    std::string line =
        "status: frames in " + rate(received - received_, seconds) + "/s, out " + rate(sent - sent_, seconds) + "/s";
    received_ = received;
    sent_ = sent;
    // Shown once there is something to show, so that a relay without a
    // limit keeps its line as it was.
    const std::uint64_t dropped = health_.framesDropped.load(std::memory_order_relaxed);
    // dropped_ is updated even while nothing has been dropped, so the first rate shown covers only
    // its own span.
    if (dropped > 0) line += ", dropped " + rate(dropped - dropped_, seconds) + "/s";
    dropped_ = dropped;

    line += "; not sent";
    if (health_.destinations.empty()) line += " (no destinations)";
    // Unlike the rates, these are running totals since the start. A destination without a name at
    // its position is shown as "?".
    for (std::size_t i = 0; i < health_.destinations.size(); ++i) {
        const DestinationHealth& d = health_.destinations[i];
        line += i == 0 ? " " : ", ";
        line += i < destinationNames_.size() ? destinationNames_[i] : "?";
        line += " " + std::to_string(d.tooLarge.load(std::memory_order_relaxed)) + " too large " +
                std::to_string(d.sendErrors.load(std::memory_order_relaxed)) + " errors";
    }

    const std::int64_t newest = health_.newestFrame.load(std::memory_order_relaxed);
    // A negative counter means that no frame has arrived yet.
    line += "; newest fr " + (newest < 0 ? std::string("none") : std::to_string(newest));

    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    for (std::size_t i = 0; i < health_.controllers.size(); ++i) {
        const ControllerHealth& c = health_.controllers[i];
        const std::uint64_t lines = c.lines.load(std::memory_order_relaxed);
        const std::int64_t lastNs = c.lastLineNs.load(std::memory_order_relaxed);
        line += i == 0 ? "; " : ", ";
        line += (i < controllerNames_.size() ? controllerNames_[i] : "?") + " " +
                portStateText(c.state.load(std::memory_order_relaxed)) + " " + rate(lines - lines_[i], seconds) +
                " lines/s, last ";
        // A last-line time of 0 means that no line has been read. Otherwise, for example, 2.5e9 ns
        // before now prints "2.5 s ago".
        if (lastNs == 0) {
            line += "never";
        } else {
            char ago[32];
            std::snprintf(ago, sizeof ago, "%.1f s ago", static_cast<double>(nowNs - lastNs) / 1e9);
            line += ago;
        }
        lines_[i] = lines;
    }
    return line;
}

}  // namespace skerrit::setup
