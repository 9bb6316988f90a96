// Diagnostic traces of the shell: standard error as UTF-8 unless a test
// installed its own sink. Must never depend on the window or the devices.
#include "shell/debug_output.h"

#include <cstdio>
#include <string>

#include "device/diagnostics.h"
#include "text/wide_text.h"

namespace tessaly::shell {

namespace {
DebugSink& sink() {
    static DebugSink current;
    return current;
}
}  // namespace

void debugOutput(const std::wstring& text) {
    device::keepDiagnosticLine(text);
    if (sink()) {
        sink()(text);
        return;
    }
    std::string line = toUtf8(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setDebugSink(DebugSink newSink) { sink() = std::move(newSink); }

}  // namespace tessaly::shell
