// Windows side of the device tests' platform needs. The fake library reads
// the environment through the same C runtime DLL, so _putenv_s reaches it.
#include "tests/device/device_test_platform.h"

#include <windows.h>

#include <stdlib.h>

namespace devtest {

void* loadedVJoySymbol(const char* name) {
    const HMODULE library = ::GetModuleHandleW(L"vJoyInterface.dll");
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

void setTestEnvironment(const char* name, const char* value) {
    // An empty value removes the variable.
    ::_putenv_s(name, value != nullptr ? value : "");
}

long testProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace devtest
