// What the device tests need from the platform: the fake vJoy library's extra
// functions once the program loaded it, environment changes, the process id
// and a UDP socket of the test's own. One file per platform
// (device_test_platform_posix.cpp, _win32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace devtest {

// Address of an export of the already loaded vJoy interface library
// (nullptr when it is not loaded or lacks the name). Does not load it.
void* loadedVJoySymbol(const char* name);

// Sets name to value; a null value removes it.
void setTestEnvironment(const char* name, const char* value);

long testProcessId();

// An IPv4 UDP socket of the test's own; closed by its destructor.
class TestUdpSocket {
public:
    TestUdpSocket();
    ~TestUdpSocket();
    TestUdpSocket(const TestUdpSocket&) = delete;
    TestUdpSocket& operator=(const TestUdpSocket&) = delete;

    // Binds to 0.0.0.0 on a free port and returns it (0 on failure).
    std::uint16_t bindAnyPort();
    // Sends bytes as one datagram to 127.0.0.1:port; the count sent, or -1.
    long send(std::uint16_t port, const std::string& bytes) const;

private:
    std::intptr_t handle_;
};

}  // namespace devtest
