// Diagnostic lines of the device runtime: UTF-8 conversion, the optional test
// sink, standard output. The debugger channel itself is per platform.
// Must never depend on the window or the vJoy binding.
#include "device/diagnostics.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex sinkMutex;
DiagnosticSink currentSink;  // guarded by sinkMutex

void toSink(DiagnosticChannel channel, const std::wstring& text) {
    std::lock_guard lock(sinkMutex);
    if (currentSink) currentSink(channel, text);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string utf8FromWide(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // UTF-16: join a surrogate pair; a lone surrogate becomes U+FFFD.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

std::wstring wideFromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = byteAt(i);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char cont = byteAt(i + k);
            if ((cont & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (cont & 0x3F);
        }
        if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0x10000) {
                c -= 0x10000;
                out += static_cast<wchar_t>(0xD800 + (c >> 10));
                out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
                i += extra + 1;
                continue;
            }
        }
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

void setDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void writeDebugLine(const std::wstring& text) {
    writeDebugChannel(utf8FromWide(text) + "\n");
    toSink(DiagnosticChannel::Debugger, text);
}

void writeConsoleText(const std::wstring& text) {
    const std::string bytes = utf8FromWide(text);
    // One write per text, flushed, so that a log shows the line at once and
    // lines of several reader threads never interleave.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    toSink(DiagnosticChannel::StandardOutput, text);
}
