// Helpers shared by the relay tests: a temporary folder per test, files, a
// deadline wait, loopback UDP sockets and a multicast group member. The same
// on every platform; the socket calls sit in relay_test_udp_posix.cpp /
// relay_test_udp_win32.cpp.
// The pseudo-terminal controller is in relay_test_pty.h (POSIX only).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace relaytest {

// Generous: the tests run under sanitizers on a loaded two-core machine.
inline constexpr std::chrono::seconds kEventTimeout{20};

class TempDir {
public:
    TempDir() {
        // A name nobody else holds: create_directory fails on an existing one.
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("relay-test-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Calls `condition` until it holds or the time-out passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kEventTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What the relay's socket set-up prints before "socket success ..." here:
// Winsock's start line on Windows, nothing where sockets need no start-up.
std::string networkStartText();

// 127.0.0.1 in host byte order.
inline constexpr std::uint32_t kLoopbackHost = 0x7F000001;

// A UDP socket on a loopback address (127.0.0.1 unless told) and a port the
// system chose.
class UdpPeer {
public:
    // `host` in host byte order: any address of 127.0.0.0/8 is this machine.
    explicit UdpPeer(std::uint32_t host = kLoopbackHost);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    std::uint16_t port() const { return port_; }

    void sendTo(std::uint16_t port, const std::string& data) const;

    // The next datagram, or nothing within `timeout`; `fromHost`, when
    // given, receives the sender's address (host byte order).
    std::optional<std::string> receive(std::chrono::milliseconds timeout = kEventTimeout,
                                       std::uint32_t* fromHost = nullptr) const;

private:
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a SOCKET on Windows
    std::uint16_t port_ = 0;
};

// A socket on all addresses and `port` that is a member of the multicast
// `group` (dotted text) and reports the hop limit of what it receives.
class GroupMember {
public:
    GroupMember(const char* group, std::uint16_t port);
    ~GroupMember();
    GroupMember(const GroupMember&) = delete;
    GroupMember& operator=(const GroupMember&) = delete;

    // False when the system has no interface for the group.
    bool joined() const { return joined_; }

    // The next datagram and its hop limit, or nothing within `timeout`.
    std::optional<std::pair<std::string, int>> receive(std::chrono::milliseconds timeout = kEventTimeout) const;

private:
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a SOCKET on Windows
    bool joined_ = false;
};

// Sends one datagram to a multicast group; this host's members get a copy.
void sendToGroup(const char* group, std::uint16_t port, const std::string& data);

// A port that was free a moment ago (for programs that must be told a port).
inline std::uint16_t freeUdpPort() {
    UdpPeer probe;
    return probe.port();
}

}  // namespace relaytest
