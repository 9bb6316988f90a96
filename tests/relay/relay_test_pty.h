// A pseudo-terminal playing a controller, for the tests that open serial
// ports through the relay's POSIX code. POSIX only.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

namespace relaytest {

// A pseudo-terminal whose far side plays the controller: the reader opens
// path(); send() writes what the controller says; hangUp() is pulling the plug.
class FakeController {
public:
    FakeController() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        path_ = ::ttyname(slave_);
    }
    ~FakeController() {
        hangUp();
        releaseSlave();
    }
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    const std::string& path() const { return path_; }
    void send(const std::string& text) const {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Our own slave descriptor is not needed once the reader has the port.
    void releaseSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// The line the relay prints for a pseudo-terminal it opened: the settings it
// gave the port, read back, and no modem lines for DTR.
inline std::string ptyReadBackLine(const std::string& path) {
    return path +
           " read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR unknown (no modem lines); crtscts=0 "
           "ixon=0 ixoff=0 icanon=0\n";
}

}  // namespace relaytest
