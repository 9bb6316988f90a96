// What the device tests need from the platform: the fake vJoy library's extra
// functions once the program loaded it, environment changes and the process
// id. One file per platform (device_test_platform_posix.cpp, _win32.cpp).
#pragma once

namespace devtest {

// Address of an export of the already loaded vJoy interface library
// (nullptr when it is not loaded or lacks the name). Does not load it.
void* loadedVJoySymbol(const char* name);

// Sets name to value; a null value removes it.
void setTestEnvironment(const char* name, const char* value);

long testProcessId();

}  // namespace devtest
