// An INI text held as its lines, with the lookups and edits of the Windows
// private-profile functions. Pure text work on bytes (UTF-8 on Linux): no
// files, no settings keys, no platform calls. Lines keep their bytes exactly;
// only the line ends become CR LF when the text is written out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::settings {

class ProfileDocument {
public:
    ProfileDocument() = default;
    explicit ProfileDocument(std::string_view text);

    // The text with CR LF after every line (and the byte-order mark if the
    // original had one).
    std::string text() const;

    // The value of the first key of that name in the first section of that
    // name, blanks around it removed and one pair of outer quotes stripped.
    // Empty optional when the section or key is absent, or the key's line has
    // no '='.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Each returns true when the text changed.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes every section of that name, its header and all its lines.
    bool deleteSection(std::string_view section);

    // Whether a name or value can be written without breaking the line
    // structure of the file.
    static bool validSectionName(std::string_view section);
    static bool validKeyName(std::string_view key);
    static bool validValue(std::string_view value);

private:
    // Index of the first line of the first section with that name (its header),
    // or npos.
    std::size_t findSection(std::string_view section, std::size_t from = 0) const;
    // One past the last line belonging to the section whose header is at header.
    std::size_t sectionEnd(std::size_t header) const;
    // Index of the first key line of that name in [begin, end), or npos.
    std::size_t findKey(std::string_view key, std::size_t begin, std::size_t end) const;

    // How one line reads; kept beside the line so that lookups do not parse
    // the text again (a save makes hundreds of lookups).
    enum class Kind : unsigned char { Blank, Comment, Section, Entry };
    struct LineInfo {
        Kind kind = Kind::Blank;
        bool hasValue = false;                     // entries: the line has an '='
        std::size_t nameBegin = 0, nameEnd = 0;    // section or key name, trimmed
        std::size_t valueBegin = 0, valueEnd = 0;  // entries: text after '=', trimmed
    };
    static LineInfo classify(std::string_view line);
    std::string_view nameOf(std::size_t line) const;
    void insertLine(std::size_t at, std::string line);
    void replaceLine(std::size_t at, std::string line);
    void eraseLines(std::size_t begin, std::size_t end);

    std::vector<std::string> lines_;
    std::vector<LineInfo> info_;
    bool byteOrderMark_ = false;
};

}  // namespace tessaly::settings
