// Serial port of one controller, and the wait over all of them. The contract
// is the same everywhere; one implementation file per platform
// (serial_posix.cpp). Used by the controller reader thread only, except
// PortWatcher::wake, which any thread may call.
#pragma once

#include "relay/controller/serial_settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <span>
#include <string>

namespace skerrit::controller {

enum class SerialOpenError {
    None,
    NotFound,         // no such port
    OpenFailed,       // the port exists but cannot be opened (busy, not permitted)
    GetParamsFailed,  // its settings cannot be read
    SetParamsFailed,  // its settings cannot be applied
};

// An open serial port; closed by its destructor. Movable, not copyable.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(SerialPort&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    SerialPort& operator=(SerialPort&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `name` as the configuration writes it, sets 115200 baud, 8 data
    // bits, no parity, one stop bit, no flow control, DTR off, and discards
    // whatever was pending. On failure the result is closed and `error` says why.
    static SerialPort open(const std::string& name, SerialOpenError& error);

    bool isOpen() const { return handle_ >= 0; }

    // The line settings as the driver reports them now, which is what proves
    // that the driver took ours. False when it does not say.
    bool readBack(SerialReadBack& settings) const;

    // Status query: how many received bytes are queued. False when the port
    // is gone (hang-up, adapter pulled); it will not come back.
    bool queryQueued(std::size_t& queued);

    // Reads at most `size` bytes that are already queued; never waits.
    // Returns the count; a failed read counts as 0.
    std::size_t read(char* buffer, std::size_t size);

    void close();

private:
    friend class PortWatcher;
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t handle_ = -1;
};

// Where a configured name leads: COMn is the n-th serial port, an absolute
// path is taken as it is.
std::string serialDevicePath(const std::string& name);

// Waits over many ports at once, so that a line is handled as soon as it
// arrives. Not copyable.
class PortWatcher {
public:
    PortWatcher();
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // Ends the current or the next wait at once. Any thread.
    void wake();

    // Returns when one of `ports` has input or has hung up, when wake() was
    // called, or after `timeoutMs` milliseconds (never when negative),
    // whichever comes first.
    void wait(std::span<const SerialPort* const> ports, int timeoutMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skerrit::controller
