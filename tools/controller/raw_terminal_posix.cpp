// termios raw mode for the interactive controller. Output processing stays on
// so status lines still end where they should.
#include "tools/controller/raw_terminal.h"

#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace tools {

RawTerminal::RawTerminal(int fd) : fd_(fd) {
    static_assert(sizeof(termios) <= sizeof saved_);
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return;
    std::memcpy(saved_, &t, sizeof t);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd, TCSANOW, &t) == 0;
}

RawTerminal::~RawTerminal() {
    if (!active_) return;
    termios t{};
    std::memcpy(&t, saved_, sizeof t);
    ::tcsetattr(fd_, TCSANOW, &t);
}

}  // namespace tools
