// Windows side of the device tests' platform needs. The fake library reads
// the environment through the same C runtime DLL, so _putenv_s reaches it.
#include "tests/device/device_test_platform.h"

#include <winsock2.h>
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

namespace {
// The test's own Winsock start, ended with the socket.
SOCKET startedSocket() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return INVALID_SOCKET;
    return ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}
}  // namespace

TestUdpSocket::TestUdpSocket() : handle_(static_cast<std::intptr_t>(startedSocket())) {}

TestUdpSocket::~TestUdpSocket() {
    if (handle_ != -1) ::closesocket(static_cast<SOCKET>(handle_));
    ::WSACleanup();
}

std::uint16_t TestUdpSocket::bindAnyPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const SOCKET s = static_cast<SOCKET>(handle_);
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

long TestUdpSocket::send(std::uint16_t port, const std::string& bytes) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return ::sendto(static_cast<SOCKET>(handle_), bytes.data(), static_cast<int>(bytes.size()), 0,
                    reinterpret_cast<sockaddr*>(&address), sizeof address);
}

}  // namespace devtest
