// A pseudo-terminal standing in for a serial adapter in the device tests:
// the controller's end (master) and the port's path (slave). The slave is
// held open in raw mode so bytes written before the reader opens it wait in
// the port, as they would on a real adapter. POSIX only.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace devtest {

class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[256] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
        path_ = name;
    }
    ~PseudoTerminal() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Like pulling the adapter: the port hangs up.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void closeSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace devtest
