// POSIX side of the device tests' platform needs.
#include "tests/device/device_test_platform.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devtest {

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process; it
// never loads it, so a null handle means the program has not loaded it yet.
void* loadedVJoySymbol(const char* name) {
    void* library = ::dlopen("libvJoyInterface.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    void* symbol = ::dlsym(library, name);
    ::dlclose(library);  // the program's own reference keeps it loaded
    return symbol;
}

// An overwrite flag of 1 replaces a value that is already set instead of keeping it.
void setTestEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

long testProcessId() { return static_cast<long>(::getpid()); }

TestUdpSocket::TestUdpSocket() : handle_(::socket(AF_INET, SOCK_DGRAM, 0)) {}

TestUdpSocket::~TestUdpSocket() {
    // handle_ holds -1 when socket() failed, so there is no descriptor to close.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::uint16_t TestUdpSocket::bindAnyPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const int fd = static_cast<int>(handle_);
    // sin_port stays zero, so the system picks a free ephemeral port, which getsockname then reads
    // back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The port comes back in network byte order; ntohs turns it into the number the tests pass to
    // send().
    return ntohs(address.sin_port);
}

long TestUdpSocket::send(std::uint16_t port, const std::string& bytes) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // sendto's ssize_t result, the byte count or -1, is widened to long as the header promises.
    return static_cast<long>(::sendto(static_cast<int>(handle_), bytes.data(), bytes.size(), 0,
                                      reinterpret_cast<sockaddr*>(&address), sizeof address));
}

}  // namespace devtest
