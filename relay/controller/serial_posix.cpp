// Serial ports on POSIX systems through termios. A port is put in raw mode so
// that the controller's bytes arrive as sent (no echo, no line editing, no
// carriage return translation). Nothing here knows the controller protocol.
#include "relay/controller/serial_port.h"

#include "relay/setup/text_helpers.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace skerrit::controller {

using setup::comPortNumber;

std::string serialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    // COM1 is the first serial port, /dev/ttyS0.
    const std::int32_t number = comPortNumber(name);
    if (number > 0) return "/dev/ttyS" + std::to_string(number - 1);
    return name;
}

void SerialPort::close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

SerialPort SerialPort::open(const std::string& name, SerialOpenError& error) {
    SerialPort port;
    const std::string path = serialDevicePath(name);
    // Non-blocking: reads take only what is queued. Not the controlling
    // terminal, so a hang-up never signals the relay.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A serial device node without hardware behind it answers ENXIO or EIO:
        // the port is not there, just as when the node is missing.
        const bool missing = errno == ENOENT || errno == ENODEV || errno == ENXIO || errno == EIO;
        error = missing ? SerialOpenError::NotFound : SerialOpenError::OpenFailed;
        return port;
    }
    SerialPort opened;
    opened.handle_ = fd;
    // Others may not open the port while the relay holds it.
    ::ioctl(fd, TIOCEXCL);

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        error = SerialOpenError::GetParamsFailed;
        return port;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = SerialOpenError::SetParamsFailed;
        return port;
    }
    int dtr = TIOCM_DTR;
    // A pseudo-terminal has no modem lines and refuses with ENOTTY (or
    // EINVAL); that is no failure of the port.
    if (::ioctl(fd, TIOCMBIC, &dtr) != 0 && errno != ENOTTY && errno != EINVAL) {
        error = SerialOpenError::SetParamsFailed;
        return port;
    }
    ::tcflush(fd, TCIOFLUSH);
    error = SerialOpenError::None;
    return opened;
}

namespace {

std::uint32_t baudOf(speed_t speed) {
    struct Rate {
        speed_t code;
        std::uint32_t baud;
    };
    static constexpr Rate rates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                                     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                                     {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const Rate& rate : rates) {
        if (rate.code == speed) return rate.baud;
    }
    return 0;
}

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

SerialParity parityOf(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) return SerialParity::None;
    if (cflag & CMSPAR) return (cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
    return (cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
}

}  // namespace

bool SerialPort::readBack(SerialReadBack& settings) const {
    termios line{};
    if (handle_ < 0 || ::tcgetattr(static_cast<int>(handle_), &line) != 0) return false;
    settings.baud = baudOf(::cfgetispeed(&line));
    settings.dataBits = dataBitsOf(line.c_cflag);
    settings.parity = parityOf(line.c_cflag);
    settings.stopBits = (line.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    int modemLines = 0;
    if (::ioctl(static_cast<int>(handle_), TIOCMGET, &modemLines) == 0)
        settings.dtr = (modemLines & TIOCM_DTR) ? SerialDtr::On : SerialDtr::Off;
    else
        settings.dtr = SerialDtr::Unknown;
    // The flow controls that would hold back or alter the controller's bytes.
    settings.flags = {{"crtscts", (line.c_cflag & CRTSCTS) ? 1u : 0u},
                      {"ixon", (line.c_iflag & IXON) ? 1u : 0u},
                      {"ixoff", (line.c_iflag & IXOFF) ? 1u : 0u},
                      {"icanon", (line.c_lflag & ICANON) ? 1u : 0u}};
    return true;
}

bool SerialPort::queryQueued(std::size_t& queued) {
    if (handle_ < 0) return false;
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0 && errno != EINTR) return false;
    if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    int count = 0;
    if (::ioctl(static_cast<int>(handle_), FIONREAD, &count) != 0 || count < 0) return false;
    queued = static_cast<std::size_t>(count);
    return true;
}

std::size_t SerialPort::read(char* buffer, std::size_t size) {
    if (handle_ < 0 || size == 0) return 0;
    ssize_t n;
    do {
        n = ::read(static_cast<int>(handle_), buffer, size);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

struct PortWatcher::State {
    int wakeFd = -1;
    std::vector<pollfd> entries;
};

PortWatcher::PortWatcher() : state_(std::make_unique<State>()) {
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PortWatcher::~PortWatcher() {
    if (state_->wakeFd >= 0) ::close(state_->wakeFd);
}

void PortWatcher::wake() {
    if (state_->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(state_->wakeFd, &one, sizeof one);
    }
}

void PortWatcher::wait(std::span<const SerialPort* const> ports, int timeoutMs) {
    std::vector<pollfd>& entries = state_->entries;
    entries.clear();
    if (state_->wakeFd >= 0) entries.push_back(pollfd{state_->wakeFd, POLLIN, 0});
    for (const SerialPort* port : ports) {
        if (port != nullptr && port->handle_ >= 0)
            entries.push_back(pollfd{static_cast<int>(port->handle_), POLLIN, 0});
    }
    if (::poll(entries.data(), entries.size(), timeoutMs) > 0 && state_->wakeFd >= 0 && (entries[0].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(state_->wakeFd, &count, sizeof count);
    }
}

}  // namespace skerrit::controller
