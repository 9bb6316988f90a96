// Line classification and edits of an INI text with the Windows profile rules:
// a section header is '[' name ']', a comment starts with ';', everything else
// that is not blank is an entry "key=value" (or a bare key). Never depends on
// files or on the settings keys.
#include "settings/profile_document.h"

#include <algorithm>

namespace tessaly::settings {

namespace {

constexpr std::size_t npos = std::string::npos;
// The constructor strips this mark from the front of the text and text() writes it back, so it
// never reaches a line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// '\n' is not listed because the constructor already splits on it; '\r' counts as blank, so a
// stray carriage return inside a line is trimmed away.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Offsets of the trimmed part of [begin, end) in s.
void trimRange(std::string_view s, std::size_t& begin, std::size_t& end) {
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
}

// Only ASCII letters fold, so the bytes of multibyte UTF-8 sequences always compare exactly.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to the case of ASCII letters; other bytes
// (UTF-8 sequences) must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    // Folding keeps the length, so names of different sizes can never match and the loop is
    // skipped.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

std::string_view stripQuotes(std::string_view v) {
    // Both ends must hold the same quote character: "'a\"" stays as it is, and a lone quote of
    // length 1 is not stripped.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

}  // namespace

// The offsets in the result point into the untrimmed line, so nameOf and value can slice the
// stored line without parsing it again.
ProfileDocument::LineInfo ProfileDocument::classify(std::string_view line) {
    LineInfo info;
    std::size_t begin = 0;
    std::size_t end = line.size();
    trimRange(line, begin, end);
    if (begin == end) return info;
    if (line[begin] == ';') {
        info.kind = Kind::Comment;
        return info;
    }
    if (line[begin] == '[') {
        // The last ']' inside the trimmed line closes the name, so "[a]b]" names "a]b" and text
        // after it is ignored; a '[' with no later ']' falls through and reads as an entry named
        // "[".
        const std::size_t close = line.substr(0, end).rfind(']');
        if (close != npos && close > begin) {
            info.kind = Kind::Section;
            info.nameBegin = begin + 1;
            info.nameEnd = close;
            trimRange(line, info.nameBegin, info.nameEnd);
            return info;
        }
    }
    info.kind = Kind::Entry;
    // Only the first '=' splits, so a key never holds '=' but a value may, e.g. "k=a=b" gives key
    // "k" and value "a=b".
    const std::size_t equals = line.substr(0, end).find('=', begin);
    info.nameBegin = begin;
    // A bare key without '=' takes the whole trimmed line as its name and keeps hasValue false,
    // which value() reports as absent.
    info.nameEnd = equals == npos ? end : equals;
    trimRange(line, info.nameBegin, info.nameEnd);
    if (equals != npos) {
        info.hasValue = true;
        info.valueBegin = equals + 1;
        info.valueEnd = end;
        trimRange(line, info.valueBegin, info.valueEnd);
    }
    return info;
}

ProfileDocument::ProfileDocument(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    // An upper bound on the line count: text ending in '\n' stops the loop when it becomes empty,
    // so "a\n" yields one line, and empty text yields none.
    const std::size_t lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    lines_.reserve(lineCount);
    info_.reserve(lineCount);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only one CR is dropped, so CR CR LF keeps a '\r' that classify then trims as blank.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines_.emplace_back(line);
        info_.push_back(classify(line));
        if (end == npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string ProfileDocument::text() const {
    std::string out;
    std::size_t size = byteOrderMark_ ? kByteOrderMark.size() : 0;
    // Two bytes per line for the CR LF that every line, the last included, gets.
    for (const auto& line : lines_) size += line.size() + 2;
    out.reserve(size);
    if (byteOrderMark_) out += kByteOrderMark;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string_view ProfileDocument::nameOf(std::size_t line) const {
    const LineInfo& info = info_[line];
    return std::string_view(lines_[line]).substr(info.nameBegin, info.nameEnd - info.nameBegin);
}

// info_ and lines_ must stay parallel, index for index; the line is classified before it is moved
// away.
void ProfileDocument::insertLine(std::size_t at, std::string line) {
    info_.insert(info_.begin() + static_cast<std::ptrdiff_t>(at), classify(line));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void ProfileDocument::replaceLine(std::size_t at, std::string line) {
    info_[at] = classify(line);
    lines_[at] = std::move(line);
}

void ProfileDocument::eraseLines(std::size_t begin, std::size_t end) {
    info_.erase(info_.begin() + static_cast<std::ptrdiff_t>(begin), info_.begin() + static_cast<std::ptrdiff_t>(end));
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

// from lets deleteSection continue its search after a section it has just erased.
std::size_t ProfileDocument::findSection(std::string_view section, std::size_t from) const {
    const std::string_view wanted = trim(section);
    for (std::size_t i = from; i < lines_.size(); ++i) {
        if (info_[i].kind == Kind::Section && sameName(nameOf(i), wanted)) return i;
    }
    return npos;
}

// A section runs to the next header, so its trailing blank lines and comments belong to it and go
// with deleteSection.
std::size_t ProfileDocument::sectionEnd(std::size_t header) const {
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (info_[i].kind == Kind::Section) return i;
    }
    return lines_.size();
}

std::size_t ProfileDocument::findKey(std::string_view key, std::size_t begin, std::size_t end) const {
    const std::string_view wanted = trim(key);
    for (std::size_t i = begin; i < end; ++i) {
        if (info_[i].kind == Kind::Entry && sameName(nameOf(i), wanted)) return i;
    }
    return npos;
}

// Only the first section of the name is searched: a key that exists only in a later duplicate
// section reads as absent.
std::optional<std::string> ProfileDocument::value(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    const std::size_t at = findKey(key, header + 1, sectionEnd(header));
    if (at == npos || !info_[at].hasValue) return std::nullopt;
    const LineInfo& info = info_[at];
    return std::string(
        stripQuotes(std::string_view(lines_[at]).substr(info.valueBegin, info.valueEnd - info.valueBegin)));
}

bool ProfileDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    const std::size_t header = findSection(sectionName);
    if (header == npos) {
        // A new section is appended at the end with the key directly after its header.
        insertLine(lines_.size(), "[" + std::string(sectionName) + "]");
        insertLine(lines_.size(), std::string(keyName) + "=" + std::string(value));
        return true;
    }
    const std::size_t end = sectionEnd(header);
    const std::size_t at = findKey(keyName, header + 1, end);
    if (at != npos) {
        // Keep the key's own spelling; only the value changes.
        std::string replaced = std::string(nameOf(at)) + "=" + std::string(value);
        // The whole line is compared, so an old "Key = v" differs from "Key=v" and is rewritten in
        // the compact form, which counts as a change.
        if (replaced == lines_[at]) return false;
        replaceLine(at, std::move(replaced));
        return true;
    }
    // After the section's last entry, so blank lines and comments that close
    // the section stay where they were.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (info_[i].kind == Kind::Entry) insertAt = i + 1;
    }
    insertLine(insertAt, std::string(keyName) + "=" + std::string(value));
    return true;
}

bool ProfileDocument::deleteKey(std::string_view section, std::string_view key) {
    const std::size_t header = findSection(section);
    if (header == npos) return false;
    const std::size_t at = findKey(key, header + 1, sectionEnd(header));
    if (at == npos) return false;
    eraseLines(at, at + 1);
    return true;
}

bool ProfileDocument::deleteSection(std::string_view section) {
    // Every section of the name goes: with only the first removed, a later
    // duplicate would surface in its place.
    bool changed = false;
    std::size_t header = findSection(section);
    while (header != npos) {
        eraseLines(header, sectionEnd(header));
        changed = true;
        // After the erase, the next duplicate header has moved down to index header, so the search
        // resumes there.
        header = findSection(section, header);
    }
    return changed;
}

bool ProfileDocument::validSectionName(std::string_view section) {
    // The name is rejected when it is empty after trimming, because findSection and setValue trim
    // the name they are given.
    return !hasLineBreak(section) && section.find(']') == npos && !trim(section).empty();
}

bool ProfileDocument::validKeyName(std::string_view key) {
    const std::string_view name = trim(key);
    // A key starting with ';' would read back as a comment and one starting with '[' could read as
    // a section header, so both are refused.
    return !hasLineBreak(key) && key.find('=') == npos && !name.empty() && name.front() != ';' && name.front() != '[';
}

// A value may hold '=', quotes or ';'; only a line break would split its line.
bool ProfileDocument::validValue(std::string_view value) { return !hasLineBreak(value); }

}  // namespace tessaly::settings
