// ServiceNotifier: tells a service manager that the relay is ready, that it
// is still alive (the watchdog) and how it is doing, where the platform has
// such a manager. On Linux that is systemd's notification protocol (a
// datagram to the socket named in NOTIFY_SOCKET); elsewhere nothing. The
// contract is the same everywhere; one file per platform beside this one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skerrit::setup {

class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;
    // The manager asked for a keep-alive this often; nothing when it did not.
    virtual std::optional<std::chrono::microseconds> watchdogInterval() const = 0;
    // Each sends one message; failures are ignored (the relay runs on).
    virtual void ready() = 0;
    virtual void alive() = 0;
    virtual void status(std::string_view text) = 0;
    virtual void stopping() = 0;
    // True when a service manager runs this process (whether or not its
    // messages can be delivered); a console start is not managed.
    virtual bool managed() const { return false; }
    // The relay is up but cannot relay yet (its port is taken), and says
    // why; it stays stoppable. Not a readiness: systemd hears only the
    // status, while a Windows service must report itself running to be
    // stoppable at all.
    virtual void waiting(std::string_view why) { status(why); }
};

// The notifier the process's environment asks for; one that does nothing
// when it asks for none.
std::unique_ptr<ServiceNotifier> makeServiceNotifier();

// What the manager's environment settings ask for, read as the protocol
// says: the socket (a path, or @ for the abstract namespace), and the
// watchdog interval when WATCHDOG_USEC is a positive number and
// WATCHDOG_PID, when set, names this process. An interval beyond
// kLongestWatchdog is taken as kLongestWatchdog: kept alive more often than
// asked is harmless, and a huge number must not overflow the clock's
// arithmetic. Platform-free.
inline constexpr std::chrono::microseconds kLongestWatchdog = std::chrono::hours(24);
struct NotifySettings {
    std::string socketName;  // empty: nobody to notify
    std::optional<std::chrono::microseconds> watchdog;
};
NotifySettings readNotifySettings(const char* notifySocket, const char* watchdogUsec, const char* watchdogPid,
                                  std::int64_t ownPid);

}  // namespace skerrit::setup
