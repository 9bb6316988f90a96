// Skerrit as a service on POSIX systems: systemd runs the console program
// itself (skerrit@.service), so --service is refused with a note saying so.
#include "relay/service/service_run.h"

#include <iostream>

namespace skerrit::service {

int runAsService() {
    std::cerr << "--service is for Windows' service control manager; under systemd, run skerrit without "
                 "arguments (skerrit@.service).\n";
    return 64;  // EX_USAGE
}

}  // namespace skerrit::service
