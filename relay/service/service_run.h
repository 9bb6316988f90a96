// Skerrit as a service of the platform's service control manager (started
// with --service): the relay on the config.ini of the machine-wide data
// folder, its lines in a rotated log there, its life reported to the manager.
// One file per platform beside this one; where the platform has no such
// manager (POSIX: systemd runs the console program), the start is refused.
#pragma once

namespace skerrit::service {

// Runs until the relay ends; returns the process's exit code.
int runAsService();

}  // namespace skerrit::service
