// Environment changes for the settings tests on POSIX systems.
#include "tests/settings/settings_test_support.h"

#include <cstdlib>

namespace settings_test {

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace settings_test
