// The decisions of the relay's Windows serial ports, as functions so they can
// be checked without a real driver. The line settings over the DCB read from
// the port: 115200 8N1, binary mode, no parity checking, error
// character or null stripping, no abort on error, no CTS, DSR, XON or
// DSR-sensitivity flow control, DTR off, and RTS no longer used for
// handshaking (held on when another program left it so).
#pragma once

#include "relay/controller/serial_settings.h"

#include <windows.h>

namespace skerrit::controller {

void setControllerLine(DCB& settings);

// The settings a DCB read back from the driver holds, with every flag that
// decides what reaches the reader, named as the DCB names them.
SerialReadBack readBackFromDcb(const DCB& settings);

// How long PortWatcher::wait sleeps for a caller's time-out (negative: none):
// at most 100 ms while ports are watched, since a driver without event
// history may never signal bytes that came before the wait.
DWORD portWaitMilliseconds(int timeoutMs, bool portsWatched);

// Whether a wait returns at once: only for the first of a run of waits in
// which a port's WaitCommEvent failed at once; later ones sleep their time.
bool portWaitReturnsAtOnce(bool portFailed, unsigned failedWaitsBefore);

}  // namespace skerrit::controller
