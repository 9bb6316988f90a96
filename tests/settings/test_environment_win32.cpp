// Environment changes for the settings tests on Windows, where the C library
// has no setenv: an empty value removes the variable.
#include "tests/settings/settings_test_support.h"

#include <cstdlib>

namespace settings_test {

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace settings_test
