// The line settings the relay gives a Windows serial port, field by field,
// starting from a DCB in which another program left every flag set. What a
// real driver makes of them cannot be seen under Wine; this is the decision.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "relay/controller/serial_line_win32.h"

namespace {

DCB everyFlagSet() {
    DCB settings;
    std::memset(&settings, 0xFF, sizeof settings);
    settings.DCBlength = sizeof settings;
    settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
    settings.fDtrControl = DTR_CONTROL_HANDSHAKE;
    return settings;
}

TEST(RelaySerialLine, EveryLeftoverFlagIsCleared) {
    DCB settings = everyFlagSet();
    setControllerLine(settings);
    EXPECT_EQ(settings.BaudRate, DWORD{115200});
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
    EXPECT_EQ(settings.fNull, 0u);  // 0x00 bytes reach the reader
    EXPECT_EQ(settings.fAbortOnError, 0u);
    EXPECT_EQ(settings.fDtrControl, unsigned{DTR_CONTROL_DISABLE});
    EXPECT_EQ(settings.fRtsControl, unsigned{RTS_CONTROL_ENABLE});
    EXPECT_EQ(settings.DCBlength, DWORD{sizeof settings});
}

TEST(RelaySerialLine, RtsLeftAsItWasWhenNotHandshaking) {
    for (const unsigned rts : {unsigned{RTS_CONTROL_DISABLE}, unsigned{RTS_CONTROL_ENABLE},
                               unsigned{RTS_CONTROL_HANDSHAKE}, unsigned{RTS_CONTROL_TOGGLE}}) {
        DCB settings = everyFlagSet();
        settings.fRtsControl = rts;
        setControllerLine(settings);
        const unsigned expected = rts == RTS_CONTROL_DISABLE ? RTS_CONTROL_DISABLE : RTS_CONTROL_ENABLE;
        EXPECT_EQ(settings.fRtsControl, expected) << rts;
    }
}

TEST(RelaySerialLine, PortWaitsLastAtMost100Milliseconds) {
    struct Case {
        int timeoutMs;
        bool portsWatched;
        DWORD waitMs;
    };
    const Case cases[] = {
        {-1, true, 100},  {-1, false, INFINITE}, {0, true, 0},      {50, true, 50},
        {100, true, 100}, {101, true, 100},      {5000, true, 100}, {5000, false, 5000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portWaitMilliseconds(c.timeoutMs, c.portsWatched), c.waitMs) << c.timeoutMs << " " << c.portsWatched;
}

TEST(RelaySerialLine, RepeatedWaitFailuresSleep) {
    EXPECT_FALSE(portWaitReturnsAtOnce(false, 0));
    EXPECT_TRUE(portWaitReturnsAtOnce(true, 0));
    EXPECT_FALSE(portWaitReturnsAtOnce(true, 1));
    EXPECT_FALSE(portWaitReturnsAtOnce(true, 1000));
}

}  // namespace
