// Diagnostic lines of the device runtime, written as UTF-8: the optional test
// sink, standard output. The debugger channel itself is per platform.
// Must never depend on the window or the vJoy binding.
#include "device/diagnostics.h"

#include <cstdio>
#include <mutex>

#include "text/wide_text.h"

namespace {

std::mutex sinkMutex;
DiagnosticSink currentSink;  // guarded by sinkMutex

void toSink(DiagnosticChannel channel, const std::wstring& text) {
    std::lock_guard lock(sinkMutex);
    if (currentSink) currentSink(channel, text);
}

}  // namespace

void setDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void writeDebugLine(const std::wstring& text) {
    writeDebugChannel(toUtf8(text) + "\n");
    toSink(DiagnosticChannel::Debugger, text);
}

void writeConsoleText(const std::wstring& text) {
    const std::string bytes = toUtf8(text);
    // One write per text, flushed, so that a log shows the line at once and
    // lines of several reader threads never interleave.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    toSink(DiagnosticChannel::StandardOutput, text);
}
