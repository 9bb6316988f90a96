// ServiceNotifier on POSIX systems: systemd's notification protocol, one
// datagram of "KEY=value" lines to the unix socket named in NOTIFY_SOCKET.
// Without NOTIFY_SOCKET (not run by systemd, or not as Type=notify) every
// call does nothing. Messages are sent without waiting.
#include "relay/setup/service_notify.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace skerrit::setup {

namespace {

class UnixNotifier final : public ServiceNotifier {
public:
    explicit UnixNotifier(NotifySettings settings) : settings_(std::move(settings)) {
        if (settings_.socketName.empty() || settings_.socketName.size() >= sizeof address_.sun_path) return;
        address_.sun_family = AF_UNIX;
        std::memcpy(address_.sun_path, settings_.socketName.data(), settings_.socketName.size());
        if (address_.sun_path[0] == '@') address_.sun_path[0] = '\0';  // the abstract namespace
        length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + settings_.socketName.size());
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~UnixNotifier() override {
        if (fd_ >= 0) ::close(fd_);
    }

    std::optional<std::chrono::microseconds> watchdogInterval() const override {
        return fd_ >= 0 ? settings_.watchdog : std::nullopt;
    }
    void ready() override { send("READY=1"); }
    void alive() override { send("WATCHDOG=1"); }
    void status(std::string_view text) override {
        message_.assign("STATUS=");
        // One line: a line break would start a new key.
        for (const char c : text) message_.push_back(c == '\n' ? ' ' : c);
        send(message_);
    }
    void stopping() override { send("STOPPING=1"); }
    bool managed() const override { return !settings_.socketName.empty(); }

private:
    void send(std::string_view text) {
        // Never waits: a manager that does not read its socket must not
        // stall the relay; the message is lost instead.
        if (fd_ >= 0)
            ::sendto(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&address_), length_);
    }

    NotifySettings settings_;
    sockaddr_un address_{};
    socklen_t length_ = 0;
    int fd_ = -1;
    std::string message_;
};

}  // namespace

std::unique_ptr<ServiceNotifier> makeServiceNotifier() {
    return std::make_unique<UnixNotifier>(readNotifySettings(std::getenv("NOTIFY_SOCKET"), std::getenv("WATCHDOG_USEC"),
                                                             std::getenv("WATCHDOG_PID"),
                                                             static_cast<std::int64_t>(::getpid())));
}

}  // namespace skerrit::setup
