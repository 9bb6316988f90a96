// The service control manager's side of ServiceNotifier on Windows: while
// Skerrit runs as a service, the relay's notifier reports to the manager
// through it. Windows only; used by service_notify_win32.cpp.
#pragma once

#include "relay/setup/service_notify.h"

#include <memory>

namespace skerrit::service {

// The notifier that reports to the manager, or none when the process does
// not run as a service.
std::unique_ptr<setup::ServiceNotifier> makeServiceControlNotifier();

}  // namespace skerrit::service
