// The line settings tessaly gives a Windows serial port, as one function over
// the DCB read from the port, so the result can be checked field by field
// without a real driver. Every flag another program may have left behind is
// set: binary mode; no parity checking, error character or null stripping
// (0x00 is data in binary frames); no abort on error (a framing error or a
// break at plug-in would end every read with error 995); no CTS, DSR, XON or
// DSR-sensitivity flow control (each can stall input); RTS off. DTR is left
// as the port had it.
#pragma once

#include <windows.h>

namespace tessaly::device {

void setTessalyLine(DCB& settings, DWORD baudRate);

}  // namespace tessaly::device
