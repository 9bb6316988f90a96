// The shell tests' platform needs on Linux; see shell_test_platform.h.
#include "tests/shell/shell_test_platform.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "text/wide_text.h"

namespace shelltest {

// mkdtemp replaces the six X's in place with a unique suffix and creates that folder with
// owner-only access. On failure it returns an empty path, which SetUp asserts against.
std::filesystem::path makeTestFolder() {
    char pattern[] = "/tmp/shell_test_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    return pattern;
}

// The overwrite flag 1 replaces a value the variable already has instead of keeping it.
void setEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

void pointSettingsAt(const std::filesystem::path& root) { setEnv("XDG_CONFIG_HOME", root.string()); }

void resetFakeVJoy() {
    // RTLD_NOLOAD only finds a library that is already loaded and never loads one, so tests
    // without the library leave it unloaded. The handle raises the reference count, hence the
    // dlclose below.
    void* library = ::dlopen("libvJoyInterface.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;
    if (auto reset = reinterpret_cast<void (*)()>(::dlsym(library, "FakeVJoyReset"))) reset();
    ::dlclose(library);
}

namespace {
// Binds a new UDP socket to any free port; returns the socket and sets port.
int boundUdpSocket(int& port) {
    // The zeroed address leaves the port 0, so bind lets the kernel choose a free one, and
    // getsockname reads back which.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}
}  // namespace

// The socket is closed at once, so the port is free again and something else could take it before
// the test binds it.
int freeUdpPort() {
    int port = 0;
    ::close(boundUdpSocket(port));
    return port;
}

// The socket stays bound for the blocker's whole lifetime, so the port stays taken until
// destruction.
UdpBlocker::UdpBlocker() { socket_ = boundUdpSocket(port_); }
UdpBlocker::~UdpBlocker() { ::close(static_cast<int>(socket_)); }

Pty::Pty() {
    char name[256] = {};
    // openpty writes the slave's path into name, and that path becomes the port the device opens.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return;
    }
    path_ = fromUtf8(name);
}

// Closing the master through unplug hangs up the slave side; the slave itself is closed only here.
Pty::~Pty() {
    unplug();
    if (slave_ >= 0) ::close(slave_);
}

void Pty::unplug() {
    if (master_ >= 0) ::close(master_);
    // Set to -1 so that a second unplug, or the destructor after one, does not close the
    // descriptor again.
    master_ = -1;
}

std::wstring unlistedPortName(const Pty& pty, const std::filesystem::path& folder) {
    const std::filesystem::path link = folder / "by-id-usb-Pad-if00";
    // The link points at the slave's path, so the port opens through a name that the enumeration
    // does not list.
    std::filesystem::create_symlink(toUtf8(pty.path()), link);
    return link.wstring();
}

// On Linux this case can be tested, so there is no reason to give.
const char* portPulledBeforeOpenUntestable() { return nullptr; }

}  // namespace shelltest
