// POSIX serial port: termios raw 8N1 at the chosen speed, RTS lowered, reads
// that wait with poll() on the port and the stop signal together.
// Must never depend on the decoder, the vJoy binding or the window.
#include "device/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "device/diagnostics.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

struct SpeedEntry {
    int baud;
    speed_t speed;
};

constexpr std::array speeds{
    SpeedEntry{50, B50},           SpeedEntry{75, B75},           SpeedEntry{110, B110},
    SpeedEntry{134, B134},         SpeedEntry{150, B150},         SpeedEntry{200, B200},
    SpeedEntry{300, B300},         SpeedEntry{600, B600},         SpeedEntry{1200, B1200},
    SpeedEntry{1800, B1800},       SpeedEntry{2400, B2400},       SpeedEntry{4800, B4800},
    SpeedEntry{9600, B9600},       SpeedEntry{19200, B19200},     SpeedEntry{38400, B38400},
    SpeedEntry{57600, B57600},     SpeedEntry{115200, B115200},   SpeedEntry{230400, B230400},
    SpeedEntry{460800, B460800},   SpeedEntry{500000, B500000},   SpeedEntry{576000, B576000},
    SpeedEntry{921600, B921600},   SpeedEntry{1000000, B1000000}, SpeedEntry{1152000, B1152000},
    SpeedEntry{1500000, B1500000}, SpeedEntry{2000000, B2000000},
};

bool speedFor(int baud, speed_t& speed) {
    for (const auto& entry : speeds) {
        if (entry.baud == baud) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

// serial_speed_linux.cpp: a speed outside the standard constants.
bool setArbitrarySerialSpeed(int fd, int baudRate);
// The line's output speed as a number (0: no answer).
int readSerialSpeed(int fd);

namespace {

void trace(const std::string& path, const char* what, int error) {
    writeDebugLine(fromUtf8("serial " + path + ": " + what + ": " + std::strerror(error)));
}

// Why a port that exists did not open; none when the port is not there at
// all (that is a lost port, not a refusal).
SerialOpenFailure openFailureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return {SerialOpenError::NoAccess, error, {}};
    case EBUSY:
        return {SerialOpenError::Busy, error, {}};
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {};
    case EINVAL:
        return {SerialOpenError::BadSettings, error, {}};
    default:
        return {SerialOpenError::Other, error, fromUtf8(std::strerror(error))};
    }
}

// Errors after which the port will not come back: the adapter was unplugged,
// the other side of a pseudo-terminal closed, or there is no port at all.
bool isDisconnect(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EACCES || error == EPERM ||
           error == ENOENT;
}

}  // namespace

std::string serialDevicePath(const std::wstring& portName, const std::string& devDir) {
    // COMn (n >= 1) names the n-th standard port, as on Windows.
    if (portName.size() > 3 && portName.compare(0, 3, L"COM") == 0) {
        unsigned number = 0;
        bool digits = true;
        for (std::size_t i = 3; i < portName.size() && digits; ++i) {
            const wchar_t c = portName[i];
            if (c < L'0' || c > L'9' || number > 100000)
                digits = false;
            else
                number = number * 10 + static_cast<unsigned>(c - L'0');
        }
        if (digits && number >= 1) return devDir + "/ttyS" + std::to_string(number - 1);
    }
    return toUtf8(portName);
}

SerialHandle::~SerialHandle() { close(); }

SerialHandle::SerialHandle(SerialHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SerialHandle& SerialHandle::operator=(SerialHandle&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool SerialHandle::isOpen() const { return handle_ >= 0; }

void SerialHandle::close() {
    if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

bool SerialHandle::open(const std::wstring& portName, int baudRate) {
    close();
    openFailure_ = {};
    const std::string path = serialDevicePath(portName);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openFailure_ = openFailureOf(errno);
        trace(path, "open", errno);
        return false;
    }
    // Like an unshared Windows handle: no second opener while we hold it.
    ::ioctl(fd, TIOCEXCL);

    termios settings{};
    speed_t speed{};
    if (::tcgetattr(fd, &settings) != 0) {
        openFailure_ = openFailureOf(errno);
        trace(path, "tcgetattr", errno);
        ::close(fd);
        return false;
    }
    // A speed without a constant is set afterwards through termios2.
    const bool standardSpeed = speedFor(baudRate, speed);
    if (!standardSpeed) speed = B38400;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // VMIN 1: with O_NONBLOCK an empty port answers EAGAIN, so a read of 0
    // bytes can only mean that the line hung up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        openFailure_ = openFailureOf(errno);
        trace(path, "tcsetattr", errno);
        ::close(fd);
        return false;
    }
    if (!standardSpeed && !setArbitrarySerialSpeed(fd, baudRate)) {
        openFailure_ = openFailureOf(EINVAL);
        trace(path, "baud rate", errno != 0 ? errno : EINVAL);
        ::close(fd);
        return false;
    }
    // RTS off. A pseudo-terminal has no modem lines (ENOTTY, EINVAL): not an error.
    int rts = TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) trace(path, "RTS", errno);

    handle_ = fd;
    return true;
}

namespace {

int dataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

char parityOf(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) return 'N';
    if ((cflag & CMSPAR) != 0) return (cflag & PARODD) != 0 ? 'M' : 'S';
    return (cflag & PARODD) != 0 ? 'O' : 'E';
}

}  // namespace

bool SerialHandle::readBack(SerialLineReadBack& line) const {
    if (handle_ < 0) return false;
    const int fd = static_cast<int>(handle_);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    line = SerialLineReadBack{};
    line.baudRate = readSerialSpeed(fd);
    line.dataBits = dataBitsOf(settings.c_cflag);
    line.parity = parityOf(settings.c_cflag);
    line.stopBits = (settings.c_cflag & CSTOPB) != 0 ? "2" : "1";
    line.addFlag("CRTSCTS", (settings.c_cflag & CRTSCTS) != 0);
    line.addFlag("CLOCAL", (settings.c_cflag & CLOCAL) != 0);
    line.addFlag("CREAD", (settings.c_cflag & CREAD) != 0);
    line.addFlag("IXON", (settings.c_iflag & IXON) != 0);
    line.addFlag("IXOFF", (settings.c_iflag & IXOFF) != 0);
    line.addFlag("ICANON", (settings.c_lflag & ICANON) != 0);
    line.addFlag("VMIN", settings.c_cc[VMIN]);
    line.addFlag("VTIME", settings.c_cc[VTIME]);
    int modemLines = 0;
    if (::ioctl(fd, TIOCMGET, &modemLines) == 0) line.addFlag("RTS", (modemLines & TIOCM_RTS) != 0);
    return true;
}

SerialReadResult SerialHandle::read(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs) {
    if (handle_ < 0) return {SerialReadOutcome::Lost, 0};
    if (buffer.empty()) return {SerialReadOutcome::TimedOut, 0};
    const int fd = static_cast<int>(handle_);
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{static_cast<int>(stop.nativeHandle()), POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return {SerialReadOutcome::Retry, 0};
    if (ready == 0) return {SerialReadOutcome::TimedOut, 0};
    if (fds[1].revents != 0) return {SerialReadOutcome::Stopped, 0};
    if (fds[0].revents & POLLNVAL) return {SerialReadOutcome::Lost, 0};

    // Readable, hung up or in error: the read tells which (buffered bytes
    // still arrive before a hang-up is reported).
    ssize_t got;
    do {
        got = ::read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got > 0) return {SerialReadOutcome::Data, static_cast<std::size_t>(got)};
    if (got == 0) return {SerialReadOutcome::Lost, 0};  // end of file: the line hung up
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (fds[0].revents & POLLHUP) return {SerialReadOutcome::Lost, 0};
        return {SerialReadOutcome::Retry, 0};
    }
    if (isDisconnect(errno)) return {SerialReadOutcome::Lost, 0};
    return {SerialReadOutcome::Retry, 0};
}

}  // namespace tessaly::device
