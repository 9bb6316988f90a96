// Reading the service manager's notification settings: see service_notify.h.
#include "relay/setup/service_notify.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace skerrit::setup {

namespace {

// The whole text must be an unsigned decimal number; a sign, space, trailing character or value
// beyond 64 bits gives nothing.
std::optional<std::uint64_t> wholeNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

NotifySettings readNotifySettings(const char* notifySocket, const char* watchdogUsec, const char* watchdogPid,
                                  std::int64_t ownPid) {
    NotifySettings settings;
    // Only a path or an abstract name is a socket this relay can reach.
    if (notifySocket != nullptr && (notifySocket[0] == '/' || notifySocket[0] == '@') && std::strlen(notifySocket) > 1)
        settings.socketName = notifySocket;
    // Without a socket there is nobody to keep alive, so the watchdog settings are not read.
    if (settings.socketName.empty()) return settings;
    const auto usec = wholeNumber(watchdogUsec);
    // Zero or a non-number means no watchdog was asked for.
    if (!usec || *usec == 0) return settings;
    if (watchdogPid != nullptr && *watchdogPid != '\0') {
        const auto pid = wholeNumber(watchdogPid);
        // A non-number or another process's id drops the watchdog but keeps the socket.
        if (!pid || static_cast<std::int64_t>(*pid) != ownPid) return settings;
    }
    // Example: WATCHDOG_USEC 100000000000 is cut to 86400000000, the 24 hours of kLongestWatchdog.
    const auto longest = static_cast<std::uint64_t>(kLongestWatchdog.count());
    settings.watchdog = std::chrono::microseconds(static_cast<std::int64_t>(std::min(*usec, longest)));
    return settings;
}

}  // namespace skerrit::setup
