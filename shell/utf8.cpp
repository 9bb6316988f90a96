// UTF-8 <-> wide text for the shell (wchar_t holds UTF-32 on Linux and
// UTF-16 on Windows; both are handled).
#include "shell/utf8.h"

namespace {
// Written in place of anything that can't be encoded or decoded.
constexpr char32_t kReplacement = 0xFFFD;

void append(std::string& out, char32_t c) {
    // Values past U+10FFFF and lone surrogates have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes for U+0800..U+FFFF, the lead taking the top four bits and each other byte
        // six: U+20AC gives E2 82 AC.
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

void appendWide(std::wstring& out, char32_t c) {
    // Only with a 16-bit wchar_t does a code point above U+FFFF take two units: U+1F600 less
    // 0x10000 is 0xF600, giving D83D and DE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}
}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // A high surrogate joins the next unit only if that unit is a low surrogate; alone it
            // reaches append, which writes U+FFFD.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        append(out, c);
    }
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // A lead byte of 0xxxxxxx, 110xxxxx, 1110xxxx or 11110xxx gives lengths 1 to 4;
        // continuation bytes and F8..FF give 0.
        int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // E2 82 at the end gives two U+FFFD, one for the lead here and one for 82 as a stray
        // continuation byte.
        if (length == 0 || i + length > text.size()) {
            appendWide(out, kReplacement);
            ++i;
            continue;
        }
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, which one byte could hold, so it is rejected as overlong.
        const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (!valid || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendWide(out, kReplacement);
            // Only the lead is skipped, so the next byte is read again as a lead: E2 41 gives
            // U+FFFD then 'A'.
            ++i;
            continue;
        }
        appendWide(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}
