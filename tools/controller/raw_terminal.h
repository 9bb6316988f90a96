// Puts the controlling terminal (standard input) into raw mode for the
// interactive controller, and restores it on destruction. Per platform.
#pragma once

namespace tools {

class RawTerminal {
public:
    // Raw mode on `fd` when it is a terminal; active() tells whether it took.
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    bool active_ = false;
    unsigned char saved_[128] = {};  // the original termios, kept opaque here
};

}  // namespace tools
