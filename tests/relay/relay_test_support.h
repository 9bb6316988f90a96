// Helpers shared by the relay tests: a temporary folder per test, files, a
// deadline wait, loopback UDP sockets and pseudo-terminals playing a
// controller. POSIX only, like the test machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relaytest {

// Generous: the tests run under sanitizers on a loaded two-core machine.
inline constexpr std::chrono::seconds kEventTimeout{20};

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "relay-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Calls `condition` until it holds or the time-out passes.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kEventTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A UDP socket on 127.0.0.1 and a port the system chose.
class UdpPeer {
public:
    // `host` in host byte order: any address of 127.0.0.0/8 is this machine.
    explicit UdpPeer(std::uint32_t host = INADDR_LOOPBACK)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind a loopback socket");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }

    void sendTo(std::uint16_t port, const std::string& data) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // The next datagram, or nothing within `timeout`.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = kEventTimeout) const
    {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        std::string data(70000, '\0');
        const ssize_t n = ::recv(fd_, data.data(), data.size(), 0);
        if (n < 0)
            return std::nullopt;
        data.resize(static_cast<std::size_t>(n));
        return data;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A pseudo-terminal whose far side plays the controller: the reader opens
// path(); send() writes what the controller says; hangUp() is pulling the plug.
class FakeController {
public:
    FakeController()
    {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = ::ttyname(slave_);
    }
    ~FakeController()
    {
        hangUp();
        releaseSlave();
    }
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    const std::string& path() const { return path_; }
    void send(const std::string& text) const
    {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    // Our own slave descriptor is not needed once the reader has the port.
    void releaseSlave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// A port that was free a moment ago (for programs that must be told a port).
inline std::uint16_t freeUdpPort()
{
    UdpPeer probe;
    return probe.port();
}

}
