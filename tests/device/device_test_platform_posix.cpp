// POSIX side of the device tests' platform needs.
#include "tests/device/device_test_platform.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

namespace devtest {

void* loadedVJoySymbol(const char* name) {
    void* library = ::dlopen("libvJoyInterface.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    void* symbol = ::dlsym(library, name);
    ::dlclose(library);  // the program's own reference keeps it loaded
    return symbol;
}

void setTestEnvironment(const char* name, const char* value) {
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

long testProcessId() { return static_cast<long>(::getpid()); }

}  // namespace devtest
