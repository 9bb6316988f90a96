// The read-back line of a serial port: see serial_settings.h.
#include "relay/controller/serial_settings.h"

namespace skerrit::controller {

namespace {

// A value outside the named ones falls through the switch to the fallback text; the same holds for
// the two helpers below.
std::string_view parityText(SerialParity parity) {
    switch (parity) {
    case SerialParity::None:
        return "no parity";
    case SerialParity::Odd:
        return "odd parity";
    case SerialParity::Even:
        return "even parity";
    case SerialParity::Mark:
        return "mark parity";
    case SerialParity::Space:
        return "space parity";
    }
    return "parity unknown";
}

std::string_view stopBitsText(SerialStopBits stopBits) {
    switch (stopBits) {
    case SerialStopBits::One:
        return "1 stop bit";
    case SerialStopBits::OneAndHalf:
        return "1.5 stop bits";
    case SerialStopBits::Two:
        return "2 stop bits";
    }
    return "stop bits unknown";
}

// Unknown gets its own words, so a device without modem lines reads differently from an
// out-of-range value.
std::string_view dtrText(SerialDtr dtr) {
    switch (dtr) {
    case SerialDtr::Off:
        return "DTR off";
    case SerialDtr::On:
        return "DTR on";
    case SerialDtr::Handshake:
        return "DTR handshake";
    case SerialDtr::Unknown:
        return "DTR unknown (no modem lines)";
    }
    return "DTR unknown";
}

}  // namespace

// Joins the port name, the fixed fields in order, then the flags; nothing is appended after the
// DTR text when there are no flags.
std::string serialReadBackLine(std::string_view portName, const SerialReadBack& settings) {
    std::string line(portName);
    line += " read back: ";
    // A baud of 0 is shown as words rather than "0 baud".
    line += settings.baud == 0 ? std::string("baud unknown") : std::to_string(settings.baud) + " baud";
    line += ", " + std::to_string(settings.dataBits) + " data bits, ";
    line += parityText(settings.parity);
    line += ", ";
    line += stopBitsText(settings.stopBits);
    line += ", ";
    line += dtrText(settings.dtr);
    // The first flag opens with "; ", each later one with a space: flags crtscts=0 and ixon=1 give
    // "; crtscts=0 ixon=1".
    for (std::size_t i = 0; i < settings.flags.size(); ++i) {
        line += i == 0 ? "; " : " ";
        line += settings.flags[i].name + "=" + std::to_string(settings.flags[i].value);
    }
    return line;
}

// The port name is kept, so both lines start the same way.
std::string serialReadBackFailedLine(std::string_view portName) {
    return std::string(portName) + " read back: the driver did not report its settings";
}

}  // namespace skerrit::controller
