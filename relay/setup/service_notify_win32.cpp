// ServiceNotifier on Windows: while Skerrit runs as a service, the service
// control manager hears of the relay's readiness and shutdown (see
// relay/service/); a console start has no manager, and every call does
// nothing.
#include "relay/service/service_control_win32.h"
#include "relay/setup/service_notify.h"

namespace skerrit::setup {

using service::makeServiceControlNotifier;

namespace {

class NoNotifier final : public ServiceNotifier {
public:
    std::optional<std::chrono::microseconds> watchdogInterval() const override { return std::nullopt; }
    void ready() override {}
    void alive() override {}
    void status(std::string_view) override {}
    void stopping() override {}
};

}  // namespace

std::unique_ptr<ServiceNotifier> makeServiceNotifier() {
    if (auto notifier = makeServiceControlNotifier()) return notifier;
    return std::make_unique<NoNotifier>();
}

}  // namespace skerrit::setup
