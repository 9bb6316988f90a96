// Diagnostic lines of the device runtime, never shown to the user: the
// debugger-output channel (Linux: standard error) and standard output, each
// line written as UTF-8 and flushed at once. Tests may add a sink to see the
// lines. Must never depend on the window or the vJoy binding.
//
// Threading: any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::device {

enum class DiagnosticChannel { Debugger, StandardOutput };

// One trace on the debugger-output channel.
void writeDebugLine(const std::wstring& text);
// Text to standard output as given (the caller's texts end in "\n").
void writeConsoleText(const std::wstring& text);

// Receives every line besides its normal destination; empty removes it.
using DiagnosticSink = std::function<void(DiagnosticChannel, const std::wstring&)>;
void setDiagnosticSink(DiagnosticSink sink);

// Platform part: writes one UTF-8 line (with its line feed) to the
// debugger-output channel (diagnostics_posix.cpp: standard error).
void writeDebugChannel(const std::string& utf8Line);

// The last lines of the debugger-output channel, kept in memory so that a
// report can show them where no debugger listens.
inline constexpr std::size_t kKeptDiagnosticLines = 500;
// Adds a line to the ring (writeDebugLine does; other channels of the same
// kind may too). Any thread.
void keepDiagnosticLine(const std::wstring& text);
// The kept lines, oldest first. Any thread.
std::vector<std::wstring> keptDiagnosticLines();

}  // namespace tessaly::device
