// Diagnostic lines of the device runtime, written as UTF-8: the optional test
// sink, standard output. The debugger channel itself is per platform.
// Must never depend on the window or the vJoy binding.
#include "device/diagnostics.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "text/wide_text.h"

namespace tessaly::device {

namespace {

std::mutex sinkMutex;
DiagnosticSink currentSink;  // guarded by sinkMutex

void toSink(DiagnosticChannel channel, const std::wstring& text) {
    std::lock_guard lock(sinkMutex);
    if (currentSink) currentSink(channel, text);
}

// The ring of kept lines; slots are reused, so a full ring mostly copies
// into storage it already has.
std::mutex ringMutex;
std::array<std::wstring, kKeptDiagnosticLines> ring;  // guarded by ringMutex
std::size_t ringNext = 0;                             // guarded by ringMutex
std::size_t ringCount = 0;                            // guarded by ringMutex

}  // namespace

void keepDiagnosticLine(const std::wstring& text) {
    std::lock_guard lock(ringMutex);
    ring[ringNext] = text;
    ringNext = (ringNext + 1) % ring.size();
    if (ringCount < ring.size()) ++ringCount;
}

std::vector<std::wstring> keptDiagnosticLines() {
    std::lock_guard lock(ringMutex);
    std::vector<std::wstring> lines;
    lines.reserve(ringCount);
    const std::size_t first = (ringNext + ring.size() - ringCount) % ring.size();
    for (std::size_t i = 0; i < ringCount; ++i) lines.push_back(ring[(first + i) % ring.size()]);
    return lines;
}

void setDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void writeDebugLine(const std::wstring& text) {
    writeDebugChannel(toUtf8(text) + "\n");
    keepDiagnosticLine(text);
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

}  // namespace tessaly::device
