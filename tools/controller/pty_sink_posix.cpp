// Pseudo-terminal and UDP sinks of the simulated controller (POSIX).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tools/controller/line_sink.h"

namespace tools {
namespace {

class PtySink final : public LineSink {
public:
    PtySink(int master, int slave, std::string slavePath, std::string link)
        : master_(master), slave_(slave), slavePath_(std::move(slavePath)), link_(std::move(link)) {}
    ~PtySink() override {
        if (!link_.empty()) ::unlink(link_.c_str());
        ::close(master_);
        ::close(slave_);
    }
    PtySink(const PtySink&) = delete;
    PtySink& operator=(const PtySink&) = delete;

    bool write(std::string_view bytes) override {
        // Non-blocking: a reader that does not read must not stall the controller.
        const auto n = ::write(master_, bytes.data(), bytes.size());
        if (n == static_cast<ssize_t>(bytes.size())) return true;
        // A short write leaves part of a line queued; that is what a real
        // serial line would deliver too, so it only counts as a failure.
        return false;
    }

    // Echo, if a reader switched it on, comes back on the master side: discard it
    // so the pty's buffers never fill.
    int eventFd() const override { return master_; }
    void drain() override {
        char buf[512];
        while (::read(master_, buf, sizeof buf) > 0) {
        }
    }

    long pending() const override {
        int queued = 0;
        return ::ioctl(slave_, FIONREAD, &queued) == 0 ? queued : 0;
    }

    std::string describe() const override { return link_.empty() ? slavePath_ : link_ + " -> " + slavePath_; }

private:
    int master_;
    int slave_;  // kept open so the terminal and its settings outlive every reader
    std::string slavePath_;
    std::string link_;
};

class UdpSink final : public LineSink {
public:
    UdpSink(UdpSocket socket, Endpoint to) : socket_(std::move(socket)), to_(std::move(to)) {}
    bool write(std::string_view bytes) override { return socket_.send(bytes); }
    std::string describe() const override { return "udp " + to_.host + ":" + std::to_string(to_.port); }

private:
    UdpSocket socket_;
    Endpoint to_;
};

}  // namespace

std::unique_ptr<LineSink> openPtySink(const std::string& linkPath, std::string& slavePath, std::string& error) {
    int master = -1, slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B115200);
    ::cfsetospeed(&raw, B115200);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return nullptr;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char name[256] = {};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        ::close(master);
        ::close(slave);
        return nullptr;
    }
    slavePath = name;
    if (!linkPath.empty()) {
        struct stat st {};
        if (::lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = linkPath + " exists and is not a symbolic link; not replacing it";
                ::close(master);
                ::close(slave);
                return nullptr;
            }
            ::unlink(linkPath.c_str());
        }
        if (::symlink(name, linkPath.c_str()) != 0) {
            error = "cannot create " + linkPath + ": " + std::strerror(errno);
            ::close(master);
            ::close(slave);
            return nullptr;
        }
    }
    return std::make_unique<PtySink>(master, slave, slavePath, linkPath);
}

std::unique_ptr<LineSink> openUdpSink(const Endpoint& to, std::string& error) {
    auto socket = UdpSocket::open(error);
    if (!socket || !socket->setPeer(to, error)) return nullptr;
    return std::make_unique<UdpSink>(std::move(*socket), to);
}

}  // namespace tools
