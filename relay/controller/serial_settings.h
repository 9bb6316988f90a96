// What a serial driver reports for an open port, read back after the relay
// applied its settings, and the one line that shows it. Platform-free: each
// platform's serial file fills the values, this file owns the words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerrit::controller {

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };
enum class SerialDtr {
    Off,
    On,
    Handshake,
    Unknown,  // the device has no modem lines to ask (a pseudo-terminal)
};

// One driver flag as the platform names it, with its raw value.
struct SerialFlag {
    std::string name;
    unsigned value = 0;
};

struct SerialReadBack {
    std::uint32_t baud = 0;  // 0: a rate the driver does not state as a number
    int dataBits = 0;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialDtr dtr = SerialDtr::Unknown;
    std::vector<SerialFlag> flags;  // in the platform's own order
};

// "COM3 read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR off;
// fBinary=1 ..." (the part after ";" only when there are flags).
std::string serialReadBackLine(std::string_view portName, const SerialReadBack& settings);

// The line for a port whose settings could not be read back.
std::string serialReadBackFailedLine(std::string_view portName);

}  // namespace skerrit::controller
