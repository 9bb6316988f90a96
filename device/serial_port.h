// A serial port opened for the reader thread: 8N1 at a given speed, RTS off,
// read with a wait that also ends on the stop signal. One file per platform
// implements it (serial_posix.cpp, serial_win32.cpp). Must never
// depend on the decoder, the vJoy binding or the window.
//
// Threading: a handle belongs to one thread at a time (the reader thread
// while it runs, the stopping thread after the join).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "device/serial_open_failure.h"
#include "device/stop_signal.h"

namespace tessaly::device {

enum class SerialReadOutcome {
    Data,      // length bytes were read
    TimedOut,  // nothing arrived within the time-out
    Stopped,   // the stop signal was raised
    Lost,      // the port is gone (hang-up, unplugged, never opened): end the reader
    Retry,     // a passing error; try again
};

// One switch of the line as the driver holds it (a DCB flag on Windows, a
// termios flag on Linux); names are static texts.
struct SerialFlag {
    const char* name = "";
    unsigned value = 0;
};

// The line as the driver reports it after it was set: what a diagnostic
// report shows to prove that the driver took our settings. No allocation.
struct SerialLineReadBack {
    int baudRate = 0;
    int dataBits = 0;
    char parity = 'N';  // N, O, E, M or S
    const char* stopBits = "1";
    std::array<SerialFlag, 12> flags{};
    std::size_t flagCount = 0;

    void addFlag(const char* name, unsigned value) {
        if (flagCount < flags.size()) flags[flagCount++] = SerialFlag{name, value};
    }
};

struct SerialReadResult {
    SerialReadOutcome outcome;
    std::size_t length;
};

class SerialHandle {
public:
    SerialHandle() = default;
    ~SerialHandle();
    SerialHandle(SerialHandle&& other) noexcept;
    SerialHandle& operator=(SerialHandle&& other) noexcept;
    SerialHandle(const SerialHandle&) = delete;
    SerialHandle& operator=(const SerialHandle&) = delete;

    // Opens the port by name (Linux: a device path, COMn maps to /dev/ttyS(n-1);
    // Windows: \\.\COMn),
    // sets baudRate, 8 data bits, no parity, one stop bit, RTS off. Closes a
    // handle already open first. False: the port is closed.
    bool open(const std::wstring& portName, int baudRate);
    void close();
    bool isOpen() const;
    // Why the last open of a port that exists failed; none after a
    // successful open or when the port is not there.
    const SerialOpenFailure& openFailure() const { return openFailure_; }
    // Asks the driver for the line's present settings; false when closed or
    // when the driver does not answer.
    bool readBack(SerialLineReadBack& line) const;

    // Waits up to timeoutMs (negative: without limit) for bytes or the stop
    // signal, then reads what is there, at most buffer.size() bytes. A closed
    // handle answers Lost at once.
    SerialReadResult read(std::span<std::byte> buffer, const StopSignal& stop, int timeoutMs);

private:
    std::intptr_t handle_ = -1;
    SerialOpenFailure openFailure_;
};

// The device path opened for a port name (Linux: COM3 -> <devDir>/ttyS2, the
// one place that maps COMn; Windows: \\.\COM3, devDir unused).
std::string serialDevicePath(const std::wstring& portName, const std::string& devDir = "/dev");

}  // namespace tessaly::device
