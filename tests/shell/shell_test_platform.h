// What the shell tests need from the platform: a private folder, environment
// changes, the fake vJoy library's reset, UDP ports, and pseudo-terminals
// standing in for USB serial adapters. One file per platform
// (shell_test_platform_posix.cpp, shell_test_platform_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace shelltest {

// A fresh folder of the test's own.
std::filesystem::path makeTestFolder();

void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);

// Points the settings file at <root>/Tessaly/config.ini where the platform
// lets a test choose (Linux: XDG_CONFIG_HOME); on Windows it stays in the
// user's application-data folder, which the tests then take in turns.
void pointSettingsAt(const std::filesystem::path& root);

// Forgets which ids the loaded fake vJoy library owns (nothing when it is not loaded).
void resetFakeVJoy();

// A UDP port that was free a moment ago.
int freeUdpPort();

// Holds a UDP port so that a device cannot bind it.
class UdpBlocker {
public:
    UdpBlocker();
    ~UdpBlocker();
    UdpBlocker(const UdpBlocker&) = delete;
    UdpBlocker& operator=(const UdpBlocker&) = delete;
    int port() const { return port_; }

private:
    std::intptr_t socket_ = -1;
    int port_ = 0;
};

// A pseudo-terminal standing in for a USB serial adapter; unplug() is
// pulling the plug. Linux: openpty, the port is the slave's path. Windows
// (under Wine): a COM port that Wine maps to a pseudo-terminal which the
// test session's terminal broker holds; the port is its COM name.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::wstring& path() const { return path_; }
    void unplug();

private:
    int master_ = -1;
    int slave_ = -1;
    std::wstring path_;
};

// Why a port pulled before its device's reader thread opened it cannot be
// tested here, or nullptr when it can. Under Wine a COM port whose terminal
// has hung up still opens, and then refuses its settings, which reads as a
// refused port rather than a lost one; a real Windows finds no port.
const char* portPulledBeforeOpenUntestable();

// A name of the pseudo-terminal's port that the system's port list does not
// give. Linux: a symbolic link made in folder, as under /dev/serial/by-id/.
// Windows: a COM port has no second name, so its own COM name, which the
// test's port list then leaves out.
std::wstring unlistedPortName(const Pty& pty, const std::filesystem::path& folder);

}  // namespace shelltest
