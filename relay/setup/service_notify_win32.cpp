// ServiceNotifier on Windows: there is no manager that listens for these
// messages (a service would talk to the service control manager, which the
// relay does not run under), so every call does nothing.
#include "relay/setup/service_notify.h"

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

std::unique_ptr<ServiceNotifier> makeServiceNotifier() { return std::make_unique<NoNotifier>(); }
