// Serial ports on Windows: \\.\COMn opened for overlapped I/O at 115200 8N1,
// no flow control, DTR off, queues purged. Reads take only what is queued;
// the watcher sleeps on the ports' receive events and a wake-up event, at
// most 100 ms at a time while ports are watched.
// Nothing here knows the controller protocol.
#include "relay/controller/serial_line_win32.h"
#include "relay/controller/serial_port.h"

#include <windows.h>

#include <vector>

namespace skerrit::controller {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// An event for one overlapped call, closed on leaving.
class CallEvent {
public:
    CallEvent() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CallEvent() {
        if (event_ != nullptr) ::CloseHandle(event_);
    }
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

}  // namespace

void setControllerLine(DCB& settings) {
    settings.BaudRate = CBR_115200;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fTXContinueOnXoff = TRUE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fAbortOnError = FALSE;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    if (settings.fRtsControl == RTS_CONTROL_HANDSHAKE || settings.fRtsControl == RTS_CONTROL_TOGGLE)
        settings.fRtsControl = RTS_CONTROL_ENABLE;
}

namespace {

SerialParity parityOf(BYTE parity) {
    switch (parity) {
    case ODDPARITY:
        return SerialParity::Odd;
    case EVENPARITY:
        return SerialParity::Even;
    case MARKPARITY:
        return SerialParity::Mark;
    case SPACEPARITY:
        return SerialParity::Space;
    default:
        return SerialParity::None;
    }
}

SerialDtr dtrOf(DWORD control) {
    switch (control) {
    case DTR_CONTROL_DISABLE:
        return SerialDtr::Off;
    case DTR_CONTROL_ENABLE:
        return SerialDtr::On;
    default:
        return SerialDtr::Handshake;
    }
}

}  // namespace

SerialReadBack readBackFromDcb(const DCB& settings) {
    SerialReadBack back;
    back.baud = settings.BaudRate;
    back.dataBits = settings.ByteSize;
    back.parity = parityOf(settings.Parity);
    back.stopBits = settings.StopBits == TWOSTOPBITS    ? SerialStopBits::Two
                    : settings.StopBits == ONE5STOPBITS ? SerialStopBits::OneAndHalf
                                                        : SerialStopBits::One;
    back.dtr = dtrOf(settings.fDtrControl);
    back.flags = {{"fBinary", settings.fBinary},
                  {"fAbortOnError", settings.fAbortOnError},
                  {"fNull", settings.fNull},
                  {"fOutxCtsFlow", settings.fOutxCtsFlow},
                  {"fOutxDsrFlow", settings.fOutxDsrFlow},
                  {"fDsrSensitivity", settings.fDsrSensitivity},
                  {"fOutX", settings.fOutX},
                  {"fInX", settings.fInX},
                  {"fDtrControl", settings.fDtrControl},
                  {"fRtsControl", settings.fRtsControl}};
    return back;
}

bool SerialPort::readBack(SerialReadBack& settings) const {
    if (handle_ == -1) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handleOf(handle_), &dcb)) return false;
    settings = readBackFromDcb(dcb);
    return true;
}

std::string serialDevicePath(const std::string& name) {
    // COM10 and above can only be opened through the device namespace.
    if (name.rfind("\\\\.\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

void SerialPort::close() {
    if (handle_ != -1) {
        ::CloseHandle(handleOf(handle_));
        handle_ = -1;
    }
}

SerialPort SerialPort::open(const std::string& name, SerialOpenError& error) {
    SerialPort port;
    const std::string path = serialDevicePath(name);
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? SerialOpenError::NotFound
                                                                             : SerialOpenError::OpenFailed;
        return port;
    }
    SerialPort opened;
    opened.handle_ = reinterpret_cast<std::intptr_t>(file);

    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!::GetCommState(file, &settings)) {
        error = SerialOpenError::GetParamsFailed;
        return port;
    }
    setControllerLine(settings);
    // A read returns at once with what is queued, even nothing.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommState(file, &settings) || !::SetCommTimeouts(file, &timeouts) || !::SetCommMask(file, EV_RXCHAR)) {
        error = SerialOpenError::SetParamsFailed;
        return port;
    }
    ::PurgeComm(file, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    error = SerialOpenError::None;
    return opened;
}

bool SerialPort::queryQueued(std::size_t& queued) {
    if (handle_ == -1) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handleOf(handle_), &errors, &status)) return false;
    queued = status.cbInQue;
    return true;
}

std::size_t SerialPort::read(char* buffer, std::size_t size) {
    if (handle_ == -1 || size == 0) return 0;
    CallEvent event;
    if (event.get() == nullptr) return 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), buffer, wanted, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING)
        return 0;
    // The time-outs make the read complete at once.
    if (!::GetOverlappedResult(handleOf(handle_), &overlapped, &got, TRUE)) return 0;
    return got;
}

namespace {

// The longest a wait on ports lasts: drivers that keep no event history miss
// bytes that arrived before WaitCommEvent, so queued input is looked at this
// often whatever the events say.
constexpr DWORD kLongestPortWait = 100;

}  // namespace

DWORD portWaitMilliseconds(int timeoutMs, bool portsWatched) {
    const DWORD asked = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return portsWatched && asked > kLongestPortWait ? kLongestPortWait : asked;
}

bool portWaitReturnsAtOnce(bool portFailed, unsigned failedWaitsBefore) {
    // The first failure is looked at by the caller at once (its status query
    // tells a port that is gone); later ones in a row wait like a time-out,
    // so a port whose WaitCommEvent always fails does not spin the reader.
    return portFailed && failedWaitsBefore == 0;
}

struct PortWatcher::State {
    HANDLE wake = nullptr;           // auto-reset: one wake ends one wait
    std::vector<HANDLE> portEvents;  // one per watched port, kept between waits
    std::vector<OVERLAPPED> pending;
    unsigned failedWaits = 0;  // waits in a row in which WaitCommEvent failed at once
};

PortWatcher::PortWatcher() : state_(std::make_unique<State>()) {
    state_->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

PortWatcher::~PortWatcher() {
    if (state_->wake != nullptr) ::CloseHandle(state_->wake);
    for (HANDLE event : state_->portEvents) ::CloseHandle(event);
}

void PortWatcher::wake() {
    if (state_->wake != nullptr) ::SetEvent(state_->wake);
}

void PortWatcher::wait(std::span<const SerialPort* const> ports, int timeoutMs) {
    State& state = *state_;
    std::vector<HANDLE> waits;
    if (state.wake != nullptr) waits.push_back(state.wake);
    std::vector<HANDLE> watched;  // the ports with a receive wait pending
    state.pending.clear();
    state.pending.reserve(ports.size());
    bool ready = false;
    bool portFailed = false;
    bool anyPort = false;
    for (const SerialPort* port : ports) {
        if (ready || port == nullptr || port->handle_ == -1 || waits.size() >= MAXIMUM_WAIT_OBJECTS) continue;
        const HANDLE file = handleOf(port->handle_);
        anyPort = true;
        DWORD errors = 0;
        COMSTAT status{};
        // Bytes already queued, or a port that is gone: the caller must look now.
        if (!::ClearCommError(file, &errors, &status) || status.cbInQue > 0) {
            ready = true;
            continue;
        }
        if (state.portEvents.size() <= watched.size()) {
            const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (event == nullptr) continue;
            state.portEvents.push_back(event);
        }
        OVERLAPPED& overlapped = state.pending.emplace_back();
        overlapped.hEvent = state.portEvents[watched.size()];
        ::ResetEvent(overlapped.hEvent);
        DWORD mask = 0;
        if (::WaitCommEvent(file, &mask, &overlapped)) {
            ready = true;
            state.pending.pop_back();
            continue;
        }
        if (::GetLastError() != ERROR_IO_PENDING) {
            // The port failed: its status query will say whether it is gone.
            portFailed = true;
            state.pending.pop_back();
            if (portWaitReturnsAtOnce(true, state.failedWaits)) ready = true;
            continue;
        }
        watched.push_back(file);
        waits.push_back(overlapped.hEvent);
    }
    state.failedWaits = portFailed ? state.failedWaits + 1 : 0;
    const DWORD waitMs = portWaitMilliseconds(timeoutMs, anyPort);
    if (!ready && !waits.empty()) {
        ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, waitMs);
    } else if (!ready && waitMs > 0 && waitMs != INFINITE) {
        ::Sleep(waitMs);
    }
    // Every receive wait ends before its OVERLAPPED goes away.
    for (std::size_t i = 0; i < watched.size(); ++i) {
        ::CancelIoEx(watched[i], &state.pending[i]);
        DWORD ignored = 0;
        ::GetOverlappedResult(watched[i], &state.pending[i], &ignored, TRUE);
    }
}

}  // namespace skerrit::controller
