// UTF-8 <-> wide string conversion by hand, so that nothing depends on the
// process locale. Never depends on the profile or settings code.
#include "text/wide_text.h"

#include <cstdint>
#include <type_traits>

namespace {

// U+FFFD, written wherever an input value has no form in the target encoding.
constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point as 1 to 4 UTF-8 bytes, the lead byte's high bits giving the length; for
// example U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they go out as U+FFFD instead.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends one code point, split into a surrogate pair when wchar_t is 16 bits; with a 32-bit
// wchar_t it is stored as is.
void appendWide(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600, giving high 0xD83D (0xD800 + 0x3D) and low
            // 0xDE00 (0xDC00 + 0x200).
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

// A byte that is not part of valid UTF-8 (always 0x80 or above), kept as a
// lone low surrogate U+DC80..U+DCFF so that it can be written back as it was.
constexpr char32_t kEscapedByteFirst = 0xDC80;
constexpr char32_t kEscapedByteLast = 0xDCFF;

// Serves both toUtf8 variants; keepBytes decides whether a lone U+DC80..U+DCFF goes out as one raw
// byte or as U+FFFD.
std::string toUtf8Impl(std::wstring_view text, bool keepBytes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Passing through the unsigned type first keeps a signed wchar_t from sign-extending into
        // a huge char32_t.
        char32_t cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if constexpr (sizeof(wchar_t) == 2) {
            // A high surrogate joins only with a following low one; a lone one stays as it is and
            // is later turned back into a byte or replaced.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char16_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Checked after pairing, so a low surrogate that completed a pair is never taken for an
        // escaped byte.
        if (keepBytes && cp >= kEscapedByteFirst && cp <= kEscapedByteLast) {
            // Subtracting 0xDC00 from U+DC80..U+DCFF gives back the byte 0x80..0xFF.
            out.push_back(static_cast<char>(cp - 0xDC00));
            continue;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Decodes one sequence at a time, checking the lead byte, the continuation bytes and the value's
// range before anything is appended.
std::wstring fromUtf8Impl(std::string_view text, bool keepBytes) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // Leads 0x80..0xBF, 0xC0, 0xC1 and 0xF5..0xFF leave length 0 and are rejected: the first
        // are continuation bytes, the others can only start overlong or out-of-range forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        // A sequence that would run past the end is invalid, which also keeps the loop below
        // inside the text.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), values past
        // U+10FFFF from F4 leads, and encoded surrogates.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            // Only the lead byte is consumed, so its would-be continuation bytes are each examined
            // again; with keepBytes the lead (always 0x80 or above here) becomes U+DC80..U+DCFF.
            out.push_back(static_cast<wchar_t>(keepBytes ? 0xDC00 + lead : kReplacement));
            ++i;
            continue;
        }
        appendWide(out, cp);
        i += length;
    }
    return out;
}

}  // namespace

std::string toUtf8(std::wstring_view text) { return toUtf8Impl(text, false); }
std::wstring fromUtf8(std::string_view text) { return fromUtf8Impl(text, false); }
std::string toUtf8KeepingBytes(std::wstring_view text) { return toUtf8Impl(text, true); }
std::wstring fromUtf8KeepingBytes(std::string_view text) { return fromUtf8Impl(text, true); }

// Reads little-endian 16-bit units and joins surrogate pairs; a lone surrogate reaches appendUtf8,
// which replaces it.
std::string utf16leToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i]) |
                                     (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unitAt(i);
        // A pair needs a whole second unit, that is bytes i+2 and i+3.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, cp);
    }
    // An odd byte count leaves one byte unread, written as a single U+FFFD.
    if (i < bytes.size()) appendUtf8(out, kReplacement);
    return out;
}

std::string utf8ToUtf16le(std::string_view text) {
    // Goes through fromUtf8, so malformed UTF-8 arrives here already as U+FFFD.
    const std::wstring wide = fromUtf8(text);
    std::string out;
    out.reserve(wide.size() * 2);
    const auto put = [&](char32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[i]));
        // With a 16-bit wchar_t the string already holds UTF-16 units, pairs included, so each is
        // written as it is.
        if constexpr (sizeof(wchar_t) == 2) {
            put(cp);  // already UTF-16
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}
