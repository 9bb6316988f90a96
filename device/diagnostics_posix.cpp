// POSIX debugger-output channel: standard error, one flushed line per trace.
// Must never depend on anything but the C library.
#include <cstdio>

#include "device/diagnostics.h"

namespace tessaly::device {

void writeDebugChannel(const std::string& utf8Line) {
    std::fwrite(utf8Line.data(), 1, utf8Line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tessaly::device
