// Windows serial port: \\.\COMn opened for overlapped I/O, 8N1 at the chosen
// speed with RTS off; a read waits on the port and the stop signal together,
// so stop() ends it at once. Must never depend on the decoder, the vJoy
// binding or the window.
#include "device/serial_port.h"

#include <windows.h>

#include <utility>

#include "device/diagnostics.h"
#include "device/serial_line_win32.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

HANDLE fileOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void trace(const std::wstring& path, const wchar_t* what, DWORD error) {
    writeDebugLine(L"serial " + path + L": " + what + L": error " + std::to_wstring(error));
}

// Errors after which the port will not come back: access denied, invalid
// handle, command not recognised, device not functioning, device not
// connected, device removed and device not available; and a broken pipe,
// which is how Wine reports a port whose terminal has hung up (the same lost
// adapter, seen through a pseudo-terminal). Operation aborted is decided by
// outcomeOfError.
bool isDisconnect(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_BROKEN_PIPE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case 1617:  // ERROR_DEVICE_REMOVED
    case 4319:  // ERROR_DEVICE_NOT_AVAILABLE
        return true;
    default:
        return false;
    }
}

// A failed read. Operation aborted (995) that we did not ask for comes from a
// line error (framing, break) on a driver that aborts on errors: clearing the
// error lets reading go on; only a port that no longer answers is lost.
SerialReadOutcome outcomeOfError(HANDLE file, DWORD error) {
    if (error == ERROR_OPERATION_ABORTED) {
        DWORD errors = 0;
        COMSTAT status{};
        return ::ClearCommError(file, &errors, &status) ? SerialReadOutcome::Retry : SerialReadOutcome::Lost;
    }
    return isDisconnect(error) ? SerialReadOutcome::Lost : SerialReadOutcome::Retry;
}

// An event for one overlapped read, closed on leaving.
class ReadEvent {
public:
    ReadEvent() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ReadEvent() {
        if (event_ != nullptr) ::CloseHandle(event_);
    }
    ReadEvent(const ReadEvent&) = delete;
    ReadEvent& operator=(const ReadEvent&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

}  // namespace

void setTessalyLine(DCB& settings, DWORD baudRate) {
    settings.BaudRate = baudRate;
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
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = FALSE;
}

std::string serialDevicePath(const std::wstring& portName, const std::string& devDir) {
    (void)devDir;
    return toUtf8(L"\\\\.\\" + portName);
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

bool SerialHandle::isOpen() const { return handle_ != -1; }

void SerialHandle::close() {
    if (handle_ != -1) ::CloseHandle(fileOf(std::exchange(handle_, -1)));
}

bool SerialHandle::open(const std::wstring& portName, int baudRate) {
    close();
    openFailure_ = {};
    const std::wstring path = L"\\\\.\\" + portName;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A port that is not there at all is lost, not refused: no failure.
        if (error == ERROR_ACCESS_DENIED)
            openFailure_ = {SerialOpenError::Busy, static_cast<int>(error), {}};
        else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            openFailure_ = {SerialOpenError::Other, static_cast<int>(error), {}};
        trace(path, L"open", error);
        return false;
    }
    DCB settings{};
    settings.DCBlength = sizeof settings;
    bool ok = ::GetCommState(file, &settings) != 0;
    if (ok) {
        setTessalyLine(settings, static_cast<DWORD>(baudRate));
        ok = ::SetCommState(file, &settings) != 0;
    }
    // A read returns as soon as bytes are there, and waits for the first byte
    // at most this constant; the wait itself is bounded by read()'s time-out
    // and the stop signal.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 10000;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 50;
    ok = ok && ::SetCommTimeouts(file, &timeouts) != 0;
    if (!ok) {
        const DWORD error = ::GetLastError();
        openFailure_ = {SerialOpenError::BadSettings, static_cast<int>(error), {}};
        trace(path, L"settings", error);
        ::CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

namespace {

char parityLetter(BYTE parity) {
    switch (parity) {
    case ODDPARITY:
        return 'O';
    case EVENPARITY:
        return 'E';
    case MARKPARITY:
        return 'M';
    case SPACEPARITY:
        return 'S';
    default:
        return 'N';
    }
}

const char* stopBitsText(BYTE stopBits) {
    if (stopBits == ONE5STOPBITS) return "1.5";
    return stopBits == TWOSTOPBITS ? "2" : "1";
}

}  // namespace

bool SerialHandle::readBack(SerialLineReadBack& line) const {
    if (handle_ == -1) return false;
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (::GetCommState(fileOf(handle_), &settings) == 0) return false;
    line = SerialLineReadBack{};
    line.baudRate = static_cast<int>(settings.BaudRate);
    line.dataBits = settings.ByteSize;
    line.parity = parityLetter(settings.Parity);
    line.stopBits = stopBitsText(settings.StopBits);
    line.addFlag("fBinary", settings.fBinary);
    line.addFlag("fAbortOnError", settings.fAbortOnError);
    line.addFlag("fNull", settings.fNull);
    line.addFlag("fOutxCtsFlow", settings.fOutxCtsFlow);
    line.addFlag("fOutxDsrFlow", settings.fOutxDsrFlow);
    line.addFlag("fDsrSensitivity", settings.fDsrSensitivity);
    line.addFlag("fOutX", settings.fOutX);
    line.addFlag("fInX", settings.fInX);
    line.addFlag("fDtrControl", settings.fDtrControl);
    line.addFlag("fRtsControl", settings.fRtsControl);
    line.addFlag("fParity", settings.fParity);
    return true;
}

SerialReadResult SerialHandle::read(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs) {
    if (handle_ == -1) return {SerialReadOutcome::Lost, 0};
    if (buffer.empty()) return {SerialReadOutcome::TimedOut, 0};
    const HANDLE file = fileOf(handle_);
    ReadEvent event;
    if (event.get() == nullptr) return {SerialReadOutcome::Retry, 0};
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const DWORD size = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());

    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), size, nullptr, &overlapped)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) return {outcomeOfError(file, error), 0};
        const HANDLE waits[2] = {event.get(), reinterpret_cast<HANDLE>(stop.nativeHandle())};
        const DWORD waited =
            ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (waited != WAIT_OBJECT_0) {
            // Stopped, timed out or the wait failed: end the read, and keep
            // what arrived meanwhile.
            ::CancelIoEx(file, &overlapped);
            const bool done = ::GetOverlappedResult(file, &overlapped, &got, TRUE) != 0;
            if (waited == WAIT_OBJECT_0 + 1) return {SerialReadOutcome::Stopped, 0};
            if (done && got > 0) return {SerialReadOutcome::Data, got};
            return {waited == WAIT_TIMEOUT ? SerialReadOutcome::TimedOut : SerialReadOutcome::Retry, 0};
        }
    }
    if (!::GetOverlappedResult(file, &overlapped, &got, TRUE)) return {outcomeOfError(file, ::GetLastError()), 0};
    if (got == 0) return {SerialReadOutcome::TimedOut, 0};
    return {SerialReadOutcome::Data, got};
}

}  // namespace tessaly::device
