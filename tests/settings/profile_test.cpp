// The private-profile functions against the rules of the system's own: reads
// from a fixture file (CR LF and LF versions), integer reading, and edits
// checked byte for byte against expected files.
#include "settings/profile.h"
#include "settings/profile_document.h"
#include "text/wide_text.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <vector>

using namespace tessaly::settings;

namespace {

using namespace settings_test;

// SETTINGS_TEST_DATA comes from the build and names the fixture folder; every fixture path below
// is joined onto it.
const fs::path kData = SETTINGS_TEST_DATA;
// Windows has the system's own profile functions: a new file is UTF-16LE,
// a file without a byte-order mark is read in the ANSI code page, and the
// system lays out what it writes in its own way.
constexpr bool kWindows = SETTINGS_TEST_WINDOWS;

// Lets the Windows run skip rows whose expected text has non-ASCII characters, since the UTF-8
// fixtures are read there in the ANSI code page.
bool isAscii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// A file's text as UTF-8, also when it was written in UTF-16LE.
std::string fileText(const fs::path& file) {
    // Only the FF FE byte-order mark is recognised; its two bytes are cut off before conversion,
    // and any other file comes back as its raw bytes.
    const std::string bytes = readBytes(file);
    if (bytes.starts_with("\xFF\xFE")) return utf16leToUtf8(std::string_view(bytes).substr(2));
    return bytes;
}

// One getPrivateProfileString call: section, key and default text, buffer size in wide characters,
// and the expected result; section or key may be null.
struct ReadCase {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* defaultValue;
    std::size_t bufferSize;
    const wchar_t* expected;
};

// Every row runs against both fixture files. For the buffer rows on Long, a size of 5 keeps 5 - 1
// = 4 characters, "abcd", and sizes 1 and 0 both give an empty string.
const ReadCase kReadCases[] = {
    {L"General", L"Version", L"-", 64, L"1.0"},
    {L"GENERAL", L"version", L"-", 64, L"1.0"},              // names match in any case
    {L"General", L"Spaced Key", L"-", 64, L"spaced value"},  // blanks around name and value go
    {L"General", L"  Spaced Key  ", L"-", 64, L"spaced value"},
    {L"General", L"Quoted", L"-", 64, L"  keep inner blanks  "},  // one pair of quotes stripped
    {L"General", L"Single", L"-", 64, L"single"},
    {L"General", L"Mismatched", L"-", 64, L"\"abc'"},
    {L"General", L"OnlyOneQuote", L"-", 64, L"\""},
    {L"General", L"Empty", L"-", 64, L""},               // present but empty is not the default
    {L"General", L"Bare", L"-", 64, L"-"},               // a line without '=' has no value
    {L"General", L"#Hash", L"-", 64, L"not a comment"},  // only ';' starts a comment
    {L"General", L"; Indented", L"-", 64, L"-"},
    {L"General", L"Indented", L"-", 64, L"-"},
    {L"General", L"Equals", L"-", 64, L"a=b"},         // the first '=' splits
    {L"General", L"Dup", L"-", 64, L"first"},          // the first key wins
    {L"General", L"Later", L"-", 64, L"-"},            // the first section wins
    {L"Device0", L"Name", L"-", 64, L"first device"},  // blanks inside brackets go
    {L"General", L"Absent", L"fallback", 64, L"fallback"},
    {L"Absent", L"Version", L"fallback", 64, L"fallback"},
    {L"General", L"Long", L"-", 5, L"abcd"},  // cut to buffer size - 1
    {L"General", L"Long", L"-", 11, L"abcdefghij"},
    {L"General", L"Long", L"-", 1, L""},
    {L"General", L"Long", L"-", 0, L""},
    {L"General", L"Absent", L"defaultvalue", 4, L"def"},  // the default is cut too
    {L"General", L"Absent", L"dflt  ", 64, L"dflt"},      // and loses its trailing spaces
    {L"General", L"Chinese", L"-", 64, L"手柄一号"},
    {L"General", L"Chinese", L"-", 3, L"手柄"},  // counted in characters, not bytes
    {nullptr, L"Version", L"null section", 64, L"null section"},
    {L"General", nullptr, L"null key", 64, L"null key"},
};

// One getPrivateProfileInt call in the Numbers section: key, default, expected value.
struct IntCase {
    const wchar_t* key;
    int defaultValue;
    int expected;
};

// The rows keep "no value" apart from "no digits": an empty or absent entry gives the default 77,
// while text with no digits gives 0. The INT_MIN default shows the default comes back unchanged
// even at the bottom of the int range.
const IntCase kIntCases[] = {
    {L"Plain", 77, 42},       {L"Negative", 77, -17},
    {L"Plus", 77, 5},         {L"Hex", 77, 31},
    {L"HexUpper", 77, 255},   {L"NegHex", 77, -16},
    {L"Trailing", 77, 12},    {L"Letters", 77, 0},  // no digits: 0, not the default
    {L"Sign", 77, 0},         {L"HexNoDigits", 77, 0},
    {L"Empty", 77, 77},  // nothing there: the default
    {L"Absent", 77, 77},      {L"Absent", INT_MIN, INT_MIN},
    {L"Spaces", 77, 7},       {L"Quoted", 77, 99},
    {L"Huge", 77, 1},  // wraps at 32 bits like the system's reader
    {L"MinInt", 77, INT_MIN},
};

// Parameterised by fixture file name; path() joins it onto the data folder and widens it for the
// profile functions.
class ProfileRead : public testing::TestWithParam<std::string> {
protected:
    std::wstring path() const { return fromUtf8((kData / GetParam()).string()); }
};

TEST_P(ProfileRead, StringTable) {
    for (const ReadCase& c : kReadCases) {
        // Chinese text in these UTF-8 files is not Chinese in the ANSI code page.
        if (kWindows && !isAscii(c.expected)) continue;
        // Wine takes an indented ';' line for an entry; Windows is not checked here.
        if (kWindows && c.key != nullptr && std::wstring_view(c.key) == L"; Indented") continue;
        // A null section or key cannot build a std::wstring, so "(null)" stands in; the trace
        // names section, key and buffer size for a failing row.
        SCOPED_TRACE(toUtf8(std::wstring(c.section ? c.section : L"(null)") + L"/" + (c.key ? c.key : L"(null)") +
                            L" buffer " + std::to_wstring(c.bufferSize)));
        EXPECT_EQ(getPrivateProfileString(c.section, c.key, c.defaultValue, c.bufferSize, path()), c.expected);
    }
}

// The integer rows all read the Numbers section of the same two fixtures.
TEST_P(ProfileRead, IntegerTable) {
    for (const IntCase& c : kIntCases) {
        // Wine reads "0XfF" as 0; Windows is not checked here.
        if (kWindows && std::wstring_view(c.key) == L"HexUpper") continue;
        SCOPED_TRACE(toUtf8(c.key));
        EXPECT_EQ(getPrivateProfileInt(L"Numbers", c.key, c.defaultValue, path()), c.expected);
    }
}

// The same tables run against a CR LF and an LF copy of the rules, so line ends must not change
// any result.
INSTANTIATE_TEST_SUITE_P(LineEnds, ProfileRead, testing::Values("read_rules_crlf.ini", "read_rules_lf.ini"));

// Nothing exists at this path, so both the string reader and the integer reader have to fall back
// to their defaults.
TEST(ProfileReadFile, MissingFileGivesDefaults) {
    TempFolder folder;
    const std::wstring path = fromUtf8((folder.path() / "nothing.ini").string());
    EXPECT_EQ(getPrivateProfileString(L"A", L"k", L"dflt", 16, path), L"dflt");
    EXPECT_EQ(getPrivateProfileInt(L"A", L"k", 5, path), 5);
}

// One edit case: <name>.before.ini (optional), <name>.ops, <name>.after.ini.
// Each .ops line is set|section|key|value, delete-key|section|key or
// delete-section|section.
std::vector<std::string> writeCaseNames() {
    // Each .ops file names one case by its stem; sorting makes the generated test order stable,
    // since directory iteration order is unspecified.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kData / "profile_writes")) {
        if (entry.path().extension() == ".ops") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// getline on '|' gives no empty last field: "set|S|k|" splits into three fields, not four, and no
// field can hold a '|'.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '|')) fields.push_back(field);
    return fields;
}

class ProfileWrite : public testing::TestWithParam<std::string> {};

TEST_P(ProfileWrite, MatchesExpectedBytes) {
    if (kWindows) GTEST_SKIP() << "the layouts of our own writer; the system's writer has its own";
    const fs::path cases = kData / "profile_writes";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    // Without a .before.ini the file starts absent, so a case can also check how a new file is
    // laid out.
    if (fs::exists(cases / (GetParam() + ".before.ini"))) {
        fs::copy_file(cases / (GetParam() + ".before.ini"), file);
    }
    const std::wstring path = fromUtf8(file.string());

    std::istringstream ops(readBytes(cases / (GetParam() + ".ops")));
    std::string line;
    while (std::getline(ops, line)) {
        if (line.empty()) continue;
        const auto f = splitFields(line);
        // Every operation needs at least a verb and a section; set then needs exactly four fields,
        // so an empty value cannot be written from an .ops line.
        ASSERT_GE(f.size(), 2u) << line;
        const std::wstring section = fromUtf8(f[1]);
        if (f[0] == "set") {
            ASSERT_EQ(f.size(), 4u) << line;
            ASSERT_TRUE(
                writePrivateProfileString(section.c_str(), fromUtf8(f[2]).c_str(), fromUtf8(f[3]).c_str(), path));
        } else if (f[0] == "delete-key") {
            ASSERT_EQ(f.size(), 3u) << line;
            // A null value deletes the key, and below, a null key and value delete the whole
            // section, as the system's WritePrivateProfileString does.
            ASSERT_TRUE(writePrivateProfileString(section.c_str(), fromUtf8(f[2]).c_str(), nullptr, path));
        } else if (f[0] == "delete-section") {
            ASSERT_TRUE(writePrivateProfileString(section.c_str(), nullptr, nullptr, path));
        } else {
            FAIL() << "unknown operation " << line;
        }
    }
    // Compared as raw bytes, so the writer's line ends, spacing and encoding all have to match the
    // expected file.
    EXPECT_EQ(readBytes(file), readBytes(cases / (GetParam() + ".after.ini")));
}

// The name generator returns the case stem, so the stems must be valid test names (letters,
// digits, underscores).
INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, testing::ValuesIn(writeCaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ProfileWriteFile, ReadsBackWhatWasWritten) {
    TempFolder folder;
    const std::wstring path = fromUtf8((folder.path() / "config.ini").string());
    // The values cover non-ASCII text, a long device path, '=' and ';' inside a value, the empty
    // string, and a character that needs a surrogate pair in UTF-16; a 1024-character buffer cuts
    // none of them.
    const std::wstring values[] = {
        L"plain", L"手柄一号", L"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
        L"a=b;c", L"",         L"emoji \U0001F3AE"};
    for (const auto& value : values) {
        // Each write replaces the value of S/k in the same file, so the read must return the
        // latest one, not the first.
        ASSERT_TRUE(writePrivateProfileString(L"S", L"k", value.c_str(), path));
        EXPECT_EQ(getPrivateProfileString(L"S", L"k", L"-", 1024, path), value);
    }
}

TEST(ProfileWriteFile, DeletingWhatIsAbsentCreatesNoFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = fromUtf8(file.string());
    // Deleting a section and a key from a file that does not exist both succeed, and no empty file
    // is left behind.
    EXPECT_TRUE(writePrivateProfileString(L"Device0", nullptr, nullptr, path));
    EXPECT_TRUE(writePrivateProfileString(L"Device0", L"Name", nullptr, path));
    EXPECT_FALSE(fs::exists(file));
}

TEST(ProfileWriteFile, RefusesTextThatWouldBreakTheFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = fromUtf8(file.string());
    // A valid first write gives the file known bytes, so every refused call below can be shown to
    // leave them untouched.
    ASSERT_TRUE(writePrivateProfileString(L"S", L"k", L"v", path));
    const std::string before = readBytes(file);

    // Each of these is refused with false: a line break in a value, a key with '=' or a leading
    // ';', an empty key, ']' in a section name, and a blank or null section.
    EXPECT_FALSE(writePrivateProfileString(L"S", L"k", L"two\r\nlines", path));
    EXPECT_FALSE(writePrivateProfileString(L"S", L"k", L"line\nfeed", path));
    EXPECT_FALSE(writePrivateProfileString(L"S", L"a=b", L"v", path));
    EXPECT_FALSE(writePrivateProfileString(L"S", L"; comment", L"v", path));
    EXPECT_FALSE(writePrivateProfileString(L"S", L"", L"v", path));
    EXPECT_FALSE(writePrivateProfileString(L"S]x", L"k", L"v", path));
    EXPECT_FALSE(writePrivateProfileString(L"  ", L"k", L"v", path));
    EXPECT_FALSE(writePrivateProfileString(nullptr, L"k", L"v", path));
    EXPECT_EQ(readBytes(file), before);
}

TEST(ProfileWriteFile, ValueBlanksAreWrittenButTrimmedOnRead) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = fromUtf8(file.string());
    ASSERT_TRUE(writePrivateProfileString(L"S", L"k", L"  padded  ", path));
    // Wine drops the leading blanks when it writes; Windows is not checked here.
    if (!kWindows) {
        // fileText makes a UTF-16LE file compare the same; on disk both runs of blanks stay, while
        // the read at the end trims them.
        EXPECT_EQ(fileText(file), "[S]\r\nk=  padded  \r\n");
    }
    EXPECT_EQ(getPrivateProfileString(L"S", L"k", L"-", 64, path), L"padded");
}

TEST(ProfileBatchTest, ReadsSeeEarlierWritesAndTheFileIsWrittenOnceAtTheEnd) {
    if (kWindows) GTEST_SKIP() << "a batch changes nothing where the system's functions are used";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    const std::wstring path = fromUtf8(file.string());
    ASSERT_TRUE(writePrivateProfileString(L"A", L"k", L"old", path));
    {
        // While a batch for this path is alive, writes go to the document held in memory: reads
        // see them at once, and the file keeps its old bytes.
        ProfileBatch batch(path);
        ASSERT_TRUE(writePrivateProfileString(L"A", L"k", L"new", path));
        ASSERT_TRUE(writePrivateProfileString(L"B", L"n", L"7", path));
        EXPECT_EQ(getPrivateProfileString(L"A", L"k", L"-", 16, path), L"new");
        EXPECT_EQ(getPrivateProfileInt(L"B", L"n", 0, path), 7);
        {
            // When the nested batch on the same path ends, nothing is written yet; its delete of
            // section A waits for the outer batch.
            ProfileBatch inner(path);
            ASSERT_TRUE(writePrivateProfileString(L"A", nullptr, nullptr, path));
        }
        // Still inside the outer batch: the file has not changed yet.
        EXPECT_EQ(readBytes(file), "[A]\r\nk=old\r\n");
    }
    // When the outer batch ends there is one write: section A gone, section B added.
    EXPECT_EQ(readBytes(file), "[B]\r\nn=7\r\n");
}

TEST(ProfileBatchTest, BatchWithoutChangesWritesNothing) {
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    {
        // The batch only reads, so ending it must not create the file.
        ProfileBatch batch(fromUtf8(file.string()));
        EXPECT_EQ(getPrivateProfileString(L"A", L"k", L"-", 16, fromUtf8(file.string())), L"-");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(ProfileEncoding, WindowsUtf16FileIsReadAndKeptInUtf16) {
    if (kWindows) GTEST_SKIP() << "the layout of our own writer; settings_windows_test checks the encoding";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    // The fixture is UTF-16LE; after adding a key and replacing Name with text holding a surrogate
    // pair, the bytes must match the expected UTF-16LE file, so the writer keeps the encoding.
    fs::copy_file(kData / "windows_utf16le.ini", file);
    const std::wstring path = fromUtf8(file.string());
    EXPECT_EQ(getPrivateProfileString(L"Device0", L"Name", L"-", 256, path), L"手柄一号");
    EXPECT_EQ(getPrivateProfileInt(L"General", L"DeviceCount", -1, path), 1);
    ASSERT_TRUE(writePrivateProfileString(L"Device0", L"SerialPort", L"COM4", path));
    ASSERT_TRUE(writePrivateProfileString(L"Device0", L"Name", L"右手 \U0001F3AE", path));
    EXPECT_EQ(readBytes(file), readBytes(kData / "windows_utf16le.after.ini"));
}

TEST(ProfileEncoding, Utf16BigEndianFileIsLeftAlone) {
    if (kWindows) GTEST_SKIP() << "the system's functions read big-endian files too";
    TempFolder folder;
    const fs::path file = folder.path() / "config.ini";
    // The length 22 is passed because the literal holds NUL bytes that would cut a plain C-string
    // short; the reader finds no k in this big-endian file and gives the default, and the writer
    // refuses and leaves the bytes as they were.
    const std::string bytes("\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\0v\0\r\0\n", 22);
    writeBytes(file, bytes);
    const std::wstring path = fromUtf8(file.string());
    EXPECT_EQ(getPrivateProfileString(L"A", L"k", L"dflt", 16, path), L"dflt");
    EXPECT_FALSE(writePrivateProfileString(L"A", L"k", L"new", path));
    EXPECT_EQ(readBytes(file), bytes);
}

// Lines of a text as the file holds them (CR LF ends).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Greedy: one pass over whole, moving on in part at each equal line; part {a,c} within whole
// {a,b,c} is true, {c,a} is false.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t i = 0;
    for (const auto& line : whole) {
        if (i < part.size() && part[i] == line) ++i;
    }
    return i == part.size();
}

// Random texts made of awkward pieces: whatever the text, an edit changes only
// the line it is about, and what was written reads back.
TEST(ProfileDocumentFuzz, EditsTouchOnlyTheirOwnLines) {
    // The pieces mix headers in other cases and spacing, broken brackets, comment markers, quotes,
    // equals signs, lone CR, tabs, and non-ASCII byte sequences, both valid and invalid UTF-8.
    const std::vector<std::string> pieces = {
        "[A]",      "[a]", " [ A ] ", "[B]",  "[",       "]",     "[]",    "k=v",    "K = w",
        "k",        "=",   "=x",      ";k=c", " ; note", "#k=h",  "\"q\"", "'",      "\xE6\x89\x8B=\xE6\x9F\x84",
        "\xFF\xFE", "\r",  "\t",      " ",    "",        "a=b=c", "[A]x",  "k\x80=1"};
    // A fixed seed makes every run build the same 2000 texts, so a failure repeats, and
    // SCOPED_TRACE prints the text that failed.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> lineCount(0, 12);
    std::uniform_int_distribution<int> pieceCount(1, 3);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int l = lineCount(random); l > 0; --l) {
            for (int p = pieceCount(random); p > 0; --p) text += pieces[pick(random)];
            // Odd rounds end lines in LF and even rounds in CR LF, so both line ends are fuzzed.
            text += (round % 2) ? "\n" : "\r\n";
        }
        SCOPED_TRACE(text);
        const ProfileDocument original(text);
        const std::vector<std::string> before = linesOf(original.text());

        // Edits work on copies, so each check starts from the same untouched original.
        ProfileDocument edited = original;
        edited.setValue("A", "k", "new");
        // The lookup uses other cases than the write ("a"/"K" against "A"/"k") and must still find
        // the value.
        EXPECT_EQ(edited.value("a", "K"), std::optional<std::string>("new"));
        const std::vector<std::string> after = linesOf(edited.text());
        // Same line count means at most one line was replaced in place; otherwise the edit added
        // one line (the key) or two (a header and the key), with every old line kept in order.
        if (after.size() == before.size()) {
            int differing = 0;
            for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
            EXPECT_LE(differing, 1);
        } else {
            EXPECT_TRUE(after.size() == before.size() + 1 || after.size() == before.size() + 2);
            EXPECT_TRUE(isSubsequence(before, after));
        }
        // A second document read from the written text agrees.
        EXPECT_EQ(ProfileDocument(edited.text()).value("A", "k"), std::optional<std::string>("new"));

        ProfileDocument removed = original;
        // Deleting by the lowercase name must remove section A whatever its case; lines may only
        // drop out, never change, and section B's value stays as it was.
        removed.deleteSection("a");
        EXPECT_FALSE(removed.value("A", "k").has_value());
        EXPECT_TRUE(isSubsequence(linesOf(removed.text()), before));
        EXPECT_EQ(removed.value("B", "k"), original.value("B", "k"));
    }
}

}  // namespace
