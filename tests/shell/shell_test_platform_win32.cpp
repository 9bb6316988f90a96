// The shell tests' platform needs on Windows (run under Wine); see
// shell_test_platform.h. Serial adapters are COM ports that the test
// session's terminal broker (tests/shell/win32/pty_broker.py) maps to
// pseudo-terminals; it is asked over loopback UDP at the port named by
// TESSALY_PTY_BROKER_PORT.
#include "tests/shell/shell_test_platform.h"

#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include <random>

#include <gtest/gtest.h>

#include "text/wide_text.h"

namespace shelltest {

namespace {

// Winsock stays started for the whole test program.
void startWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

SOCKET boundUdpSocket(int& port) {
    startWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return s;
}

// One request to the terminal broker and its answer ("" when none came).
std::string askBroker(const std::string& request) {
    const char* brokerPort = std::getenv("TESSALY_PTY_BROKER_PORT");
    if (brokerPort == nullptr) return {};
    int ownPort = 0;
    const SOCKET s = boundUdpSocket(ownPort);
    const DWORD timeoutMs = 30000;  // generous: the machine may be loaded
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    sockaddr_in broker{};
    broker.sin_family = AF_INET;
    broker.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    broker.sin_port = htons(static_cast<u_short>(std::atoi(brokerPort)));
    ::sendto(s, request.data(), static_cast<int>(request.size()), 0, reinterpret_cast<sockaddr*>(&broker),
             sizeof broker);
    char answer[256];
    const int received = ::recv(s, answer, sizeof answer, 0);
    ::closesocket(s);
    return received > 0 ? std::string(answer, static_cast<std::size_t>(received)) : std::string();
}

}  // namespace

std::filesystem::path makeTestFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("shell_test_" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) return candidate;
    }
    return {};
}

// An empty value removes the variable; the fake library reads the same C
// runtime's environment.
void setEnv(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
void unsetEnv(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

void pointSettingsAt(const std::filesystem::path&) {}

void resetFakeVJoy() {
    const HMODULE library = ::GetModuleHandleW(L"vJoyInterface.dll");
    if (library == nullptr) return;
    if (auto reset = reinterpret_cast<void (*)()>(::GetProcAddress(library, "FakeVJoyReset"))) reset();
}

int freeUdpPort() {
    int port = 0;
    ::closesocket(boundUdpSocket(port));
    return port;
}

UdpBlocker::UdpBlocker() { socket_ = static_cast<std::intptr_t>(boundUdpSocket(port_)); }
UdpBlocker::~UdpBlocker() { ::closesocket(static_cast<SOCKET>(socket_)); }

Pty::Pty() {
    const std::string name = askBroker("plug");
    if (name.rfind("COM", 0) != 0) {
        ADD_FAILURE() << "the terminal broker gave no COM port (TESSALY_PTY_BROKER_PORT set?): " << name;
        return;
    }
    path_ = fromUtf8(name);
    master_ = 1;
}

Pty::~Pty() { unplug(); }

void Pty::unplug() {
    if (master_ < 0) return;
    master_ = -1;
    const std::string answer = askBroker("unplug " + toUtf8(path_));
    if (answer != "ok") ADD_FAILURE() << "the terminal broker did not unplug " << toUtf8(path_) << ": " << answer;
}

std::wstring unlistedPortName(const Pty& pty, const std::filesystem::path&) { return pty.path(); }

const char* portPulledBeforeOpenUntestable() {
    return "under Wine a COM port whose pseudo-terminal hung up before the open still opens and refuses its "
           "settings (a refused port, not a lost one)";
}

}  // namespace shelltest
