// Exit codes of skerrit. A console start ends with 0 on every path, the way
// lab scripts expect. Under a service manager an invalid configuration ends
// with EX_CONFIG instead: a manager counts an early 0 as a protocol failure
// and restarts, again and again, a relay that cannot mend itself, while it
// leaves a configuration error stopped. Platform-free.
#pragma once

namespace skerrit::setup {

// EX_CONFIG of the BSD sysexits convention.
inline constexpr int kExitConfigError = 78;

// The exit code after an invalid configuration; `managed`: a service manager
// runs the relay.
constexpr int configErrorExitCode(bool managed) { return managed ? kExitConfigError : 0; }

}  // namespace skerrit::setup
