// Linux: any serial speed, not only the standard Bxxx constants, through
// termios2 (BOTHER). Kept apart because the kernel's termios2 header cannot
// share a file with the C library's <termios.h>.
// Must never depend on anything but the kernel interface.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace tessaly::device {

bool setArbitrarySerialSpeed(int fd, int baudRate) {
    if (baudRate <= 0) {
        errno = EINVAL;
        return false;
    }
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_cflag &= ~(CBAUD << IBSHIFT);
    settings.c_cflag |= BOTHER << IBSHIFT;
    settings.c_ispeed = static_cast<speed_t>(baudRate);
    settings.c_ospeed = static_cast<speed_t>(baudRate);
    return ::ioctl(fd, TCSETS2, &settings) == 0;
}

int readSerialSpeed(int fd) {
    // The kernel keeps the speed as a number beside the Bxxx code, for
    // standard and other speeds alike.
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return static_cast<int>(settings.c_ospeed);
}

}  // namespace tessaly::device
