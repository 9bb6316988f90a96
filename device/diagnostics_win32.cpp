// Windows debugger-output channel: OutputDebugStringW, one trace per call.
// Must never depend on anything but the system and the text conversions.
#include "device/diagnostics.h"

#include <windows.h>

#include "text/wide_text.h"

namespace tessaly::device {

void writeDebugChannel(const std::string& utf8Line) { ::OutputDebugStringW(fromUtf8(utf8Line).c_str()); }

}  // namespace tessaly::device
