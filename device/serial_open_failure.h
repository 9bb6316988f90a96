// Why a serial port that exists did not open: a code, and for any other
// error the system's own code and words, handed up as the system gave them
// (not ours to translate). The shell words the codes.
// Must never depend on anything but the standard library.
#pragma once

#include <string>

namespace tessaly::device {

enum class SerialOpenError {
    None,         // it opened, or the port is not there at all (a lost port, not a refusal)
    NoAccess,     // no permission (on Linux: the user is not in the dialout group)
    Busy,         // another program holds it
    BadSettings,  // the line refused the settings (such as the baud rate)
    Other,        // any other error: systemCode, and systemText when the system words it
};

struct SerialOpenFailure {
    SerialOpenError error = SerialOpenError::None;
    int systemCode = 0;       // errno, or the Windows error code
    std::wstring systemText;  // Other: the system's words for systemCode (empty: none given)

    bool failed() const { return error != SerialOpenError::None; }
    friend bool operator==(const SerialOpenFailure&, const SerialOpenFailure&) = default;
};

}  // namespace tessaly::device
