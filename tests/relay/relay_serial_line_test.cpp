// The line settings the relay gives a Windows serial port, field by field,
// starting from a DCB in which another program left every flag set. What a
// real driver makes of them cannot be seen under Wine; this is the decision.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "relay/controller/serial_line_win32.h"

// The relay's parts, as this test reaches them.
using namespace skerrit::controller;

namespace {

// Every byte is set to 0xFF so that each bitfield and field reads as all ones, as another program
// might have left it. DCBlength is then set to the true size, and the two-bit RTS and DTR fields
// are given the defined handshake values.
DCB everyFlagSet() {
    DCB settings;
    std::memset(&settings, 0xFF, sizeof settings);
    settings.DCBlength = sizeof settings;
    settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
    settings.fDtrControl = DTR_CONTROL_HANDSHAKE;
    return settings;
}

// setControllerLine must overwrite each field checked here, whatever it held: fBinary and
// fTXContinueOnXoff end up on, and the other flags end up off.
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
    // Both control lines start at handshake: DTR must come out disabled and RTS enabled.
    EXPECT_EQ(settings.fDtrControl, unsigned{DTR_CONTROL_DISABLE});
    EXPECT_EQ(settings.fRtsControl, unsigned{RTS_CONTROL_ENABLE});
    // DCBlength must be left as everyFlagSet set it.
    EXPECT_EQ(settings.DCBlength, DWORD{sizeof settings});
}

// Each of the four RTS modes is tried on an otherwise all-ones DCB.
TEST(RelaySerialLine, RtsLeftAsItWasWhenNotHandshaking) {
    for (const unsigned rts : {unsigned{RTS_CONTROL_DISABLE}, unsigned{RTS_CONTROL_ENABLE},
                               unsigned{RTS_CONTROL_HANDSHAKE}, unsigned{RTS_CONTROL_TOGGLE}}) {
        DCB settings = everyFlagSet();
        settings.fRtsControl = rts;
        setControllerLine(settings);
        // Only DISABLE stays disabled; ENABLE, HANDSHAKE and TOGGLE all come out as ENABLE.
        const unsigned expected = rts == RTS_CONTROL_DISABLE ? RTS_CONTROL_DISABLE : RTS_CONTROL_ENABLE;
        EXPECT_EQ(settings.fRtsControl, expected) << rts;
    }
}

// A timeout of -1 means no limit. With ports watched, any wait is capped at 100 ms, so 101 and
// 5000 give 100 and -1 gives 100. Without watched ports, 5000 stays 5000 and -1 becomes INFINITE,
// while 0 stays 0.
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

// The read-back line from a DCB as a driver may report it: the relay's own
// settings, and one in which a driver kept fAbortOnError and flow control.
TEST(RelaySerialLine, ReadBackLineFromDcb) {
    // After setControllerLine, the read-back line must show the relay's own settings.
    DCB ours = everyFlagSet();
    setControllerLine(ours);
    EXPECT_EQ(serialReadBackLine("COM3", readBackFromDcb(ours)),
              "COM3 read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR off; fBinary=1 fAbortOnError=0 "
              "fNull=0 fOutxCtsFlow=0 fOutxDsrFlow=0 fDsrSensitivity=0 fOutX=0 fInX=0 fDtrControl=0 fRtsControl=1");

    // The DCB is zeroed first, so every flag not set below, fBinary among them, reads back as 0.
    DCB kept{};
    kept.DCBlength = sizeof kept;
    kept.BaudRate = 9600;
    kept.ByteSize = 7;
    kept.Parity = EVENPARITY;
    kept.StopBits = ONE5STOPBITS;
    kept.fAbortOnError = TRUE;
    kept.fOutxCtsFlow = TRUE;
    kept.fInX = TRUE;
    kept.fDtrControl = DTR_CONTROL_HANDSHAKE;
    kept.fRtsControl = RTS_CONTROL_HANDSHAKE;
    // The line gives DTR both as a word and as the raw field value, here "DTR handshake" and
    // fDtrControl=2.
    EXPECT_EQ(serialReadBackLine("COM12", readBackFromDcb(kept)),
              "COM12 read back: 9600 baud, 7 data bits, even parity, 1.5 stop bits, DTR handshake; fBinary=0 "
              "fAbortOnError=1 fNull=0 fOutxCtsFlow=1 fOutxDsrFlow=0 fDsrSensitivity=0 fOutX=0 fInX=1 fDtrControl=2 "
              "fRtsControl=2");

    // Each row maps one Win32 parity, stop-bit or DTR constant to the relay's enum.
    struct Case {
        BYTE parity;
        BYTE stopBits;
        DWORD dtr;
        SerialParity expectedParity;
        SerialStopBits expectedStopBits;
        SerialDtr expectedDtr;
    };
    const Case cases[] = {
        {NOPARITY, ONESTOPBIT, DTR_CONTROL_DISABLE, SerialParity::None, SerialStopBits::One, SerialDtr::Off},
        {ODDPARITY, TWOSTOPBITS, DTR_CONTROL_ENABLE, SerialParity::Odd, SerialStopBits::Two, SerialDtr::On},
        {MARKPARITY, ONESTOPBIT, DTR_CONTROL_HANDSHAKE, SerialParity::Mark, SerialStopBits::One, SerialDtr::Handshake},
        {SPACEPARITY, ONESTOPBIT, DTR_CONTROL_DISABLE, SerialParity::Space, SerialStopBits::One, SerialDtr::Off},
    };
    for (const Case& c : cases) {
        // Zeroing the DCB keeps the other fields from mattering to the mapping.
        DCB settings{};
        settings.Parity = c.parity;
        settings.StopBits = c.stopBits;
        settings.fDtrControl = c.dtr;
        const SerialReadBack back = readBackFromDcb(settings);
        EXPECT_EQ(back.parity, c.expectedParity) << int{c.parity};
        EXPECT_EQ(back.stopBits, c.expectedStopBits) << int{c.stopBits};
        EXPECT_EQ(back.dtr, c.expectedDtr) << c.dtr;
    }
}

// An immediate return is expected only when the flag is true and the count is zero. A count of 1
// or 1000 must not return at once.
TEST(RelaySerialLine, RepeatedWaitFailuresSleep) {
    EXPECT_FALSE(portWaitReturnsAtOnce(false, 0));
    EXPECT_TRUE(portWaitReturnsAtOnce(true, 0));
    EXPECT_FALSE(portWaitReturnsAtOnce(true, 1));
    EXPECT_FALSE(portWaitReturnsAtOnce(true, 1000));
}

}  // namespace
