// The settings document: parse, write, parse again gives the same text; a set
// reads back and a set or delete leaves every other line as it was.
// Input: one operation byte ('s' set, 'd' delete key, 'x' delete section,
// anything else only the round trip), then "section\nkey\nvalue\n", then the
// document.
#include "tests/fuzz/fuzz_input.h"

#include "settings/profile_document.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tessaly::settings;

namespace {

std::string_view takeLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);  // every line ends with CR LF
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// How many lines `before` and `after` share at their start and at their end.
void changedRange(const std::vector<std::string>& before, const std::vector<std::string>& after, std::size_t& removed,
                  std::size_t& added) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    removed = before.size() - prefix - suffix;
    added = after.size() - prefix - suffix;
}

// Whether `after` is `before` with some lines left out (in order, none changed).
bool onlyLinesRemoved(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::size_t at = 0;
    for (const std::string& line : before) {
        if (at < after.size() && after[at] == line) ++at;
    }
    return at == after.size();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A value that reads back byte for byte: no blanks at its ends, no outer quotes.
bool readsBackExactly(std::string_view value) {
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()))) return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const char operation = static_cast<char>(input.byte());
    std::string_view rest = input.rest();
    const std::string_view section = takeLine(rest);
    const std::string_view key = takeLine(rest);
    const std::string_view value = takeLine(rest);

    const ProfileDocument parsed(rest);
    const std::string written = parsed.text();
    ProfileDocument document(written);
    FUZZ_CHECK(document.text() == written);
    const std::string_view body = std::string_view(written).substr(written.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    const std::vector<std::string> before = linesOf(std::string(body));

    // The settings store refuses names and values that would break the lines.
    if (!ProfileDocument::validSectionName(section)) return 0;
    const bool keyValid = ProfileDocument::validKeyName(key);
    bool changed = false;
    std::size_t removed = 0;
    std::size_t added = 0;
    if (operation == 's' && keyValid && ProfileDocument::validValue(value)) {
        changed = document.setValue(section, key, value);
        const std::optional<std::string> readBack = document.value(section, key);
        FUZZ_CHECK(readBack.has_value());
        if (readsBackExactly(value)) FUZZ_CHECK(*readBack == value);
    } else if (operation == 'd' && keyValid) {
        changed = document.deleteKey(section, key);
    } else if (operation == 'x') {
        changed = document.deleteSection(section);
        if (keyValid) FUZZ_CHECK(!document.value(section, key).has_value());
    } else {
        return 0;
    }

    const std::string after = document.text();
    FUZZ_CHECK(ProfileDocument(after).text() == after);
    FUZZ_CHECK(changed == (after != written));
    const std::vector<std::string> afterLines =
        linesOf(std::string(std::string_view(after).substr(after.starts_with("\xEF\xBB\xBF") ? 3 : 0)));
    changedRange(before, afterLines, removed, added);
    if (operation == 's') {
        // One line replaced, one inserted, or a new section and its key appended.
        FUZZ_CHECK(removed <= 1 && added <= 2 && (removed == 0 || added == 1));
    } else if (operation == 'd') {
        FUZZ_CHECK(removed == (changed ? 1u : 0u) && added == 0);
    } else {
        // Every section of that name goes, duplicates apart from each other
        // included: lines are only ever removed.
        FUZZ_CHECK(onlyLinesRemoved(before, afterLines));
    }
    return 0;
}
