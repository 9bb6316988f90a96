// Diagnostic traces of the shell, never shown to the user. Linux: standard
// error as UTF-8, one trace per line. Tests may redirect the sink.
// Must never depend on the window or the devices.
#pragma once

#include <functional>
#include <string>

namespace tessaly::shell {

using DebugSink = std::function<void(const std::wstring&)>;

// Writes one trace through the current sink (standard error by default).
void debugOutput(const std::wstring& text);
// Replaces the sink; an empty function restores standard error. UI thread only.
void setDebugSink(DebugSink sink);

}  // namespace tessaly::shell
