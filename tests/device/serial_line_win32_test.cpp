// The line settings tessaly gives a Windows serial port, field by field,
// starting from a DCB in which another program left every flag set, at each
// speed of the form. What a real driver makes of them cannot be seen under
// Wine; this is the decision.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "device/serial_line_win32.h"

using namespace tessaly::device;

namespace {

TEST(DeviceSerialLine, EveryLeftoverFlagIsCleared) {
    for (const DWORD speed : {DWORD{9600}, DWORD{19200}, DWORD{38400}, DWORD{57600}, DWORD{115200}}) {
        SCOPED_TRACE(speed);
        DCB settings;
        std::memset(&settings, 0xFF, sizeof settings);
        settings.DCBlength = sizeof settings;
        settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
        settings.fDtrControl = DTR_CONTROL_ENABLE;
        setTessalyLine(settings, speed);
        EXPECT_EQ(settings.BaudRate, speed);
        EXPECT_EQ(settings.ByteSize, 8);
        EXPECT_EQ(settings.Parity, NOPARITY);
        EXPECT_EQ(settings.StopBits, ONESTOPBIT);
        EXPECT_EQ(settings.fBinary, 1u);
        EXPECT_EQ(settings.fParity, 0u);
        EXPECT_EQ(settings.fOutxCtsFlow, 0u);
        EXPECT_EQ(settings.fOutxDsrFlow, 0u);
        EXPECT_EQ(settings.fDsrSensitivity, 0u);
        EXPECT_EQ(settings.fTXContinueOnXoff, 1u);
        EXPECT_EQ(settings.fOutX, 0u);
        EXPECT_EQ(settings.fInX, 0u);
        EXPECT_EQ(settings.fErrorChar, 0u);
        EXPECT_EQ(settings.fNull, 0u);          // X = 0 and "no keys" are 0x00 bytes
        EXPECT_EQ(settings.fAbortOnError, 0u);  // a framing error must not end every read
        EXPECT_EQ(settings.fRtsControl, unsigned{RTS_CONTROL_DISABLE});
        EXPECT_EQ(settings.fDtrControl, unsigned{DTR_CONTROL_ENABLE});  // left as the port had it
    }
}

}  // namespace
