// The text tables of both languages, the filling of their places, the
// language key, the device layer's codes in the window's language and the
// window's layout for each language's words.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/hid_simulator.h"
#include "device/vjoy_check.h"
#include "text/wide_text.h"
#include "shell/device_failure.h"
#include "shell/form_layout.h"
#include "shell/monitor_layout.h"
#include "shell/ui_text.h"
#include "shell/window_view.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace {

// Chinese comes first, and it is the language that LanguageRestored puts back after each test, so
// every loop over this array ends on English.
constexpr UiLanguage kLanguages[] = {UiLanguage::Chinese, UiLanguage::English};

// Any value other than English is named "zh". The name only labels failure messages.
const char* nameOf(UiLanguage language) { return language == UiLanguage::English ? "en" : "zh"; }

// The numbered places of a text, as a set ("{0}", "{2}").
std::multiset<std::wstring> placesOf(const std::wstring& text) {
    // The result is a multiset, so repeated places keep their counts. For example, "{0} of {1},
    // {0}" gives {"{0}", "{0}", "{1}"}, and two languages only compare equal when each place is
    // used the same number of times.
    std::multiset<std::wstring> places;
    // Writing i + 2 < size instead of i < size - 2 keeps the unsigned size from wrapping on texts
    // shorter than three characters, so such texts give no places. Only single-digit places match,
    // so "{10}" is never counted.
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == L'{' && text[i + 1] >= L'0' && text[i + 1] <= L'9' && text[i + 2] == L'}')
            places.insert(text.substr(i, 3));
    return places;
}

// Tests that call setUiLanguage derive from this fixture. TearDown runs even after a failed
// assertion, so each later test starts with Chinese as the current language.
class LanguageRestored : public ::testing::Test {
protected:
    void TearDown() override { setUiLanguage(UiLanguage::Chinese); }
};

// Each table must give every Text id below Text::Count one non-null, non-empty text. The same
// check runs separately for each language.
TEST(TextTables, EveryKeyHasOneNonEmptyTextInEachLanguage) {
    for (UiLanguage language : kLanguages) {
        std::map<int, int> seen;
        for (const TextEntry& entry : textTable(language)) {
            // This assertion stops the test before a null pointer could be turned into a wstring
            // on the next line.
            ASSERT_NE(entry.text, nullptr) << nameOf(language) << " key " << static_cast<int>(entry.id);
            EXPECT_FALSE(std::wstring(entry.text).empty()) << nameOf(language) << " key " << static_cast<int>(entry.id);
            // The map starts each id at zero on its first lookup, so the counts need no setup.
            ++seen[static_cast<int>(entry.id)];
        }
        // seen[key] also inserts a zero count for an id the table lacks, so that id fails here
        // with 0. After this loop the map holds every id in range, so the size check below fails
        // only if the table used an id outside 0..Count-1.
        for (int key = 0; key < static_cast<int>(Text::Count); ++key)
            EXPECT_EQ(seen[key], 1) << nameOf(language) << " key " << key << " must appear exactly once";
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(Text::Count)) << nameOf(language);
    }
}

TEST(TextTables, PlacesAgreeBetweenLanguages) {
    // Both languages are read with the explicit-language overload, so the current language does
    // not matter to this test.
    for (int key = 0; key < static_cast<int>(Text::Count); ++key) {
        const auto id = static_cast<Text>(key);
        const std::wstring& zh = uiText(id, UiLanguage::Chinese);
        const std::wstring& en = uiText(id, UiLanguage::English);
        // Comparing multisets means that a place used twice in one language must also be used
        // twice in the other.
        EXPECT_EQ(placesOf(zh), placesOf(en)) << "key " << key << ": " << toUtf8(zh) << " / " << toUtf8(en);
        // Places are numbered from 0 without gaps, so every value given is shown.
        const std::multiset<std::wstring> places = placesOf(zh);
        // The set sorts the places as strings. With single digits "{0}" < "{1}" < "{2}", so
        // walking in order and expecting 0, 1, 2 catches any gap. For example, {"{0}", "{2}"}
        // fails at its second member, where "{1}" is expected.
        const std::set<std::wstring> distinct(places.begin(), places.end());
        int expected = 0;
        for (const std::wstring& place : distinct)
            EXPECT_EQ(place, L"{" + std::to_wstring(expected++) + L"}") << "key " << key;
    }
}

// The values are wrapped in guillemets so that find cannot match ordinary words of a table text.
TEST_F(LanguageRestored, WholeTableFormatsInBothLanguages) {
    // Every text with values filled shows all of them and keeps no place.
    const std::vector<std::wstring_view> values = {L"\u00abA\u00bb", L"\u00abB\u00bb", L"\u00abC\u00bb",
                                                   L"\u00abD\u00bb"};
    for (UiLanguage language : kLanguages) {
        // uiFormat and uiText without a language read the current one, so each pass sets it first.
        setUiLanguage(language);
        for (int key = 0; key < static_cast<int>(Text::Count); ++key) {
            const auto id = static_cast<Text>(key);
            // Four values are given to every text. A text with a place of 4 or more would keep
            // that place, since unmatched places stay as they are, so the next check also caps
            // texts at four places.
            const std::wstring filled = uiFormat(id, {values[0], values[1], values[2], values[3]});
            EXPECT_TRUE(placesOf(filled).empty()) << nameOf(language) << " key " << key;
            const std::multiset<std::wstring> places = placesOf(uiText(id));
            // Places were shown above to run from {0} without gaps, so values[0] through
            // values[count-1] are exactly the values this text uses.
            const std::size_t count = std::set<std::wstring>(places.begin(), places.end()).size();
            for (std::size_t v = 0; v < count; ++v)
                EXPECT_NE(filled.find(values[v]), std::wstring::npos) << nameOf(language) << " key " << key;
        }
    }
}

// These tests use the explicit Chinese overload and need no fixture, because they never change the
// current language.
TEST(TextTables, ChineseBoxesAreTheExistingTexts) {
    // A few composed texts, byte for byte as the window has always shown them.
    EXPECT_EQ(formatText(uiText(Text::BoxIdTakenOnAdd, UiLanguage::Chinese), {L"3", L"Pad"}),
              L"设备ID '3' 已被设备 'Pad' 使用。\n\n请更改设备ID后再添加。");
    // The window title takes three values: the position, the total and the device's name.
    EXPECT_EQ(formatText(uiText(Text::WindowTitleConnecting, UiLanguage::Chinese), {L"1", L"2", L"Pad"}),
              L"正在连接设备 1/2: Pad");
    EXPECT_EQ(formatText(uiText(Text::BoxReloadedPartly, UiLanguage::Chinese), {L"1", L"2", L"r\n"}),
              L"部分设备加载成功: 1 成功, 2 失败\n\n失败原因:\nr\n");
}

// formatText fills places in a single pass and never rescans what it has inserted. A place with no
// value given, a lone brace and a brace around a non-digit are all left as written.
TEST(TextFormat, OnePassAndMissingValuesKept) {
    // The value "{1}" put in for {0} stays literal, while the text's own {1} becomes "x".
    EXPECT_EQ(formatText(L"{0} and {1}", {L"{1}", L"x"}), L"{1} and x");
    EXPECT_EQ(formatText(L"{0} {1}", {L"a"}), L"a {1}");
    EXPECT_EQ(formatText(L"{", {L"a"}), L"{");
    // A digit with no closing brace is not a place.
    EXPECT_EQ(formatText(L"{x} {0", {L"a"}), L"{x} {0");
}

// The current language is English here, yet the Chinese note is still recognised. Recognition
// checks both tables whatever the current language is.
TEST_F(LanguageRestored, NotesAreRecognisedInEitherLanguage) {
    setUiLanguage(UiLanguage::English);
    EXPECT_TRUE(isUiText(L"Socket建立失败", Text::NoteSocketFailed));
    EXPECT_TRUE(isUiText(uiText(Text::NoteSocketFailed), Text::NoteSocketFailed));
    // isUiText needs the whole text to match, so a shorter text fails. startsWithUiText only needs
    // a prefix, but the text must hold the whole table entry, so "串口" alone fails.
    EXPECT_FALSE(isUiText(L"Socket", Text::NoteSocketFailed));
    EXPECT_TRUE(startsWithUiText(L"串口无法打开: busy", Text::NoteSerialCannotOpen));
    EXPECT_TRUE(startsWithUiText(L"The serial port cannot be opened: busy", Text::NoteSerialCannotOpen));
    EXPECT_FALSE(startsWithUiText(L"串口", Text::NoteSerialCannotOpen));
}

TEST(LanguageKey, ValuesOfTheSettingsKey) {
    // The key is matched without regard to case and only as the exact two-letter codes. Empty,
    // unknown or longer values give nullopt.
    const std::vector<std::pair<std::wstring, std::optional<UiLanguage>>> cases = {
        {L"en", UiLanguage::English}, {L"EN", UiLanguage::English}, {L"zh", UiLanguage::Chinese},
        {L"ZH", UiLanguage::Chinese}, {L"", std::nullopt},          {L"fr", std::nullopt},
        {L"english", std::nullopt},   {L"e", std::nullopt},
    };
    for (const auto& [value, language] : cases) EXPECT_EQ(languageFromKey(value), language) << toUtf8(value);
    // In the other direction, languageKey always writes the lowercase code.
    EXPECT_EQ(languageKey(UiLanguage::English), L"en");
    EXPECT_EQ(languageKey(UiLanguage::Chinese), L"zh");
}

TEST_F(LanguageRestored, DeviceTextsFollowTheLanguage) {
    // Codes run from -1 to 16, one past each end of 0..15, so both out-of-range codes must fall
    // back to StatusUndefined.
    for (int status = -1; status <= 16; ++status) {
        const auto code = static_cast<DeviceStatus>(status);
        // statusTextOf holds the device layer's own Chinese words, and deviceStatusText in Chinese
        // must reproduce them exactly.
        const std::wstring zh = statusTextOf(code);
        setUiLanguage(UiLanguage::Chinese);
        EXPECT_EQ(deviceStatusText(code), zh) << status;
        setUiLanguage(UiLanguage::English);
        const std::wstring en = deviceStatusText(code);
        EXPECT_NE(en, zh) << "status " << status << " has no English text";
        // Status0 through Status15 are taken to be consecutive in Text, so status 4 maps to
        // Text::Status4. Both -1 and 16 map to StatusUndefined.
        const Text id = status >= 0 && status < 16 ? static_cast<Text>(static_cast<int>(Text::Status0) + status)
                                                   : Text::StatusUndefined;
        EXPECT_EQ(en, uiText(id, UiLanguage::English)) << status;
    }
    // Busy has its own text in each language. Other with no words shows its number as an error
    // code. Other with the system's words shows those words in English.
    const SerialOpenFailure busy{SerialOpenError::Busy, 16, {}};
    const SerialOpenFailure windowsCode{SerialOpenError::Other, 31, {}};
    const SerialOpenFailure systemWords{SerialOpenError::Other, 5, L"Input/output error"};
    setUiLanguage(UiLanguage::Chinese);
    EXPECT_EQ(serialOpenText(busy), L"串口已被其他程序占用");
    EXPECT_EQ(serialOpenText(windowsCode), L"错误代码 31");
    setUiLanguage(UiLanguage::English);
    EXPECT_EQ(serialOpenText(busy), uiText(Text::SerialBusy));
    EXPECT_EQ(serialOpenText(windowsCode), L"Error code 31");
    EXPECT_EQ(serialOpenText(systemWords), L"Input/output error");  // the system's words, as they are
}

// The driver's self-check has its Chinese words in the device layer; the
// window shows each of its answers in the window's language, the id carried over.
TEST_F(LanguageRestored, VJoySelfCheckTextsFollowTheLanguage) {
    // Each self-check answer is paired with the Text id whose place {0} takes the device id.
    const struct {
        VJoyDeviceCheck check;
        Text text;
    } cases[] = {
        {VJoyDeviceCheck::Ready, Text::VJoyCheckReady},
        {VJoyDeviceCheck::DriverDisabled, Text::VJoyCheckDriverDisabled},
        {VJoyDeviceCheck::VersionMismatch, Text::VJoyCheckVersionMismatch},
        {VJoyDeviceCheck::Missing, Text::VJoyCheckMissing},
        {VJoyDeviceCheck::NoXAxis, Text::VJoyCheckNoXAxis},
        {VJoyDeviceCheck::NoYAxis, Text::VJoyCheckNoYAxis},
        {VJoyDeviceCheck::TooFewButtons, Text::VJoyCheckTooFewButtons},
    };
    for (const auto& c : cases)
        for (const unsigned id : {1u, 7u, 16u}) {
            const std::wstring zh = vjoyDeviceCheckText(c.check, id);
            // The trace adds the Chinese text to every failure inside this pass.
            SCOPED_TRACE(toUtf8(zh));
            const std::wstring value = std::to_wstring(id);
            EXPECT_EQ(zh, formatText(uiText(c.text, UiLanguage::Chinese), {value}));
            // vjoyCheckText follows the current language. The same call is made under each
            // language in turn.
            setUiLanguage(UiLanguage::Chinese);
            EXPECT_EQ(vjoyCheckText(c.check, id), zh);
            setUiLanguage(UiLanguage::English);
            EXPECT_EQ(vjoyCheckText(c.check, id), formatText(uiText(c.text, UiLanguage::English), {value}));
        }
}

// Every code the device layer hands up has its own text in both tables, and
// the Chinese one is the device layer's own where the device has words for it.
TEST(DeviceCodeTexts, EveryCodeHasATextInBothLanguages) {
    // This generic lambda accepts any callable from a language to a text. It checks that both
    // texts are non-empty and that they differ, then returns the Chinese one so the caller can
    // compare it with the device layer's words.
    const auto differ = [](auto text) {
        const std::wstring zh = text(UiLanguage::Chinese);
        const std::wstring en = text(UiLanguage::English);
        EXPECT_FALSE(zh.empty());
        EXPECT_FALSE(en.empty());
        EXPECT_NE(zh, en) << toUtf8(zh);
        return zh;
    };
    // Only the sixteen known statuses are used here, unlike the -1..16 range above.
    for (int status = 0; status <= 15; ++status) {
        const auto code = static_cast<DeviceStatus>(status);
        EXPECT_EQ(differ([&](UiLanguage l) { return deviceStatusText(code, l); }), statusTextOf(code)) << status;
        // The refusal is built from the status. Its Chinese text must equal the device layer's
        // deviceRefusalText for the same refusal.
        const DeviceRefusal refusal = refusalByStatus(code);
        EXPECT_EQ(differ([&](UiLanguage l) { return refusalText(refusal, l); }), deviceRefusalText(refusal));
    }
    // Self-checks are walked by integer from 0 up to TooFewButtons, each given device id 4.
    for (int check = 0; check <= static_cast<int>(VJoyDeviceCheck::TooFewButtons); ++check) {
        const DeviceRefusal refusal = refusalByCheck(static_cast<VJoyDeviceCheck>(check), 4);
        EXPECT_EQ(differ([&](UiLanguage l) { return refusalText(refusal, l); }), deviceRefusalText(refusal));
    }
    // Errors carry a free name. Their Chinese text is the device layer's prefix followed by that
    // name.
    const DeviceRefusal error = refusalByError(L"bad_alloc");
    EXPECT_EQ(differ([&](UiLanguage l) { return refusalText(error, l); }), L"异常: bad_alloc");
    // For serial errors only the difference between the languages is checked, and the returned
    // Chinese is dropped.
    for (const SerialOpenError code :
         {SerialOpenError::NoAccess, SerialOpenError::Busy, SerialOpenError::BadSettings, SerialOpenError::Other})
        differ([&](UiLanguage l) { return serialOpenText(SerialOpenFailure{code, 3, {}}, l); });
    for (const VJoyPlaceKind kind : {VJoyPlaceKind::ProgramFolder, VJoyPlaceKind::InstallerFolder,
                                     VJoyPlaceKind::SdkFolder, VJoyPlaceKind::SearchPath}) {
        // The search path has no folder, so its place gets an empty one. Every other kind gets a
        // folder.
        const VJoyLibraryPlace place{kind, kind == VJoyPlaceKind::SearchPath ? L"" : L"C:\\vJoy"};
        // In Chinese the list puts a newline before each place's device-layer text. In English it
        // is only checked to be non-empty.
        const std::wstring zh = vjoyPlacesText({place}, UiLanguage::Chinese);
        EXPECT_EQ(zh, L"\n" + vjoyPlaceText(place));
        EXPECT_FALSE(vjoyPlacesText({place}, UiLanguage::English).empty());
    }
}

// The fixed layout of the window, as the toolkits placed it before the
// language could change.
const std::map<int, ControlPlace> kChineseLayout = {
    {IDC_CONNECTION_TYPE_LABEL, {IDC_CONNECTION_TYPE_LABEL, 25, 23, 80, 24}},
    {IDC_CONNECTION_TYPE, {IDC_CONNECTION_TYPE, 115, 20, 325, 24}},
    {IDC_DEVICE_NAME_LABEL, {IDC_DEVICE_NAME_LABEL, 25, 58, 80, 24}},
    {IDC_DEVICE_NAME, {IDC_DEVICE_NAME, 115, 55, 325, 24}},
    {IDC_SERIAL_GROUP, {IDC_SERIAL_GROUP, 25, 90, 415, 100}},
    {IDC_SERIAL_PORT_LABEL, {IDC_SERIAL_PORT_LABEL, 35, 123, 70, 24}},
    {IDC_SERIAL_PORT, {IDC_SERIAL_PORT, 115, 120, 245, 24}},
    {IDC_REFRESH_PORTS, {IDC_REFRESH_PORTS, 365, 120, 70, 24}},
    {IDC_BAUD_RATE_LABEL, {IDC_BAUD_RATE_LABEL, 35, 158, 70, 24}},
    {IDC_BAUD_RATE, {IDC_BAUD_RATE, 115, 155, 325, 24}},
    {IDC_UDP_GROUP, {IDC_UDP_GROUP, 25, 90, 415, 100}},
    {IDC_UDP_PORT_LABEL, {IDC_UDP_PORT_LABEL, 35, 123, 70, 24}},
    {IDC_UDP_PORT, {IDC_UDP_PORT, 115, 120, 325, 24}},
    {IDC_DEVICE_ID_LABEL, {IDC_DEVICE_ID_LABEL, 25, 203, 80, 24}},
    {IDC_DEVICE_ID, {IDC_DEVICE_ID, 115, 200, 325, 24}},
    {IDC_INVERT_X, {IDC_INVERT_X, 115, 235, 152, 24}},
    {IDC_INVERT_Y, {IDC_INVERT_Y, 277, 235, 162, 24}},
    {IDC_ADD_DEVICE, {IDC_ADD_DEVICE, 54, 280, 80, 28}},
    {IDC_APPLY_MODIFICATION, {IDC_APPLY_MODIFICATION, 146, 280, 80, 28}},
    {IDC_DELETE_DEVICE, {IDC_DELETE_DEVICE, 238, 280, 80, 28}},
    {IDC_RELOAD_DEVICES, {IDC_RELOAD_DEVICES, 330, 280, 80, 28}},
    {IDC_DEVICE_LIST, {IDC_DEVICE_LIST, 25, 323, 415, 200}},
    // The strip below the list, inside the 551 of client area that a
    // 590-high window keeps: the live monitor, the diagnostic report beside
    // it, the language at the right.
    {IDC_OPEN_MONITOR, {IDC_OPEN_MONITOR, 25, 526, 80, 23}},
    {IDC_OPEN_DIAGNOSTICS, {IDC_OPEN_DIAGNOSTICS, 117, 526, 80, 23}},
    {IDC_SWITCH_LANGUAGE, {IDC_SWITCH_LANGUAGE, 360, 526, 80, 23}},
};

// Text widths as a 9-point face draws them: wide ideographs, narrow Latin.
int typicalWidth(const std::wstring& text) {
    // A character from U+2E80 up counts as 12 and any other as 7. For example, "Add" measures 21,
    // and two ideographs measure 24.
    int width = 0;
    for (wchar_t c : text) width += c >= 0x2E80 ? 12 : 7;
    return width;
}

// The Chinese layout must match the table both when every text measures zero and when texts are
// measured. With these two measures, the Chinese places do not change with text width.
TEST_F(LanguageRestored, ChineseKeepsTheFixedLayout) {
    setUiLanguage(UiLanguage::Chinese);
    // TextMeasure is built both from a lambda and from a plain function.
    for (const TextMeasure& measure : {TextMeasure([](const std::wstring&) { return 0; }), TextMeasure(typicalWidth)}) {
        std::set<int> placed;
        for (const ControlPlace& place : formLayout(measure)) {
            placed.insert(place.id);
            const auto fixed = kChineseLayout.find(place.id);
            // Controls outside the table are skipped here, and the set comparison below then
            // catches them.
            if (fixed == kChineseLayout.end()) continue;
            EXPECT_EQ(place, fixed->second) << "control " << place.id;
        }
        // Every control of the table is placed, and nothing else is.
        std::set<int> table;
        for (const auto& [id, place] : kChineseLayout) table.insert(id);
        // Equal sets mean no table control was left unplaced and no extra control was placed.
        EXPECT_EQ(placed, table);
    }
}

// The strip below the list holds the monitor, the diagnostic report and the
// language buttons in one row, the report's between the other two, in both
// languages.
TEST_F(LanguageRestored, TheStripBelowTheListHoldsItsThreeButtons) {
    for (UiLanguage language : kLanguages) {
        setUiLanguage(language);
        std::map<int, ControlPlace> byId;
        // A control absent from the layout would show up through operator[] as a default-built
        // place.
        for (const ControlPlace& place : formLayout(TextMeasure(typicalWidth))) byId[place.id] = place;
        const ControlPlace& list = byId[IDC_DEVICE_LIST];
        const ControlPlace& monitor = byId[IDC_OPEN_MONITOR];
        const ControlPlace& languageButton = byId[IDC_SWITCH_LANGUAGE];
        EXPECT_GT(monitor.y, list.y + list.height);
        EXPECT_EQ(monitor.y, languageButton.y);
        // The gap between the two outer buttons must hold an 80-wide button with 12 on each side,
        // which is 104. In the Chinese table the monitor button ends at 105 and the language
        // button starts at 360, so the gap is 255.
        EXPECT_GE(languageButton.x - (monitor.x + monitor.width), 80 + 2 * 12) << nameOf(language);
        const ControlPlace& diagnostics = byId[IDC_OPEN_DIAGNOSTICS];
        EXPECT_EQ(diagnostics.y, monitor.y);
        // Both strict comparisons keep at least one pixel of space on each side of the diagnostics
        // button.
        EXPECT_GT(diagnostics.x, monitor.x + monitor.width) << nameOf(language);
        EXPECT_LT(diagnostics.x + diagnostics.width, languageButton.x) << nameOf(language);
    }
}

TEST_F(LanguageRestored, EnglishWordsFitTheirControls) {
    setUiLanguage(UiLanguage::English);
    // Only labels, buttons and checkboxes whose width must hold their own caption are listed here.
    const std::map<int, Text> captions = {
        {IDC_CONNECTION_TYPE_LABEL, Text::LabelConnectionType},
        {IDC_DEVICE_NAME_LABEL, Text::LabelDeviceName},
        {IDC_SERIAL_PORT_LABEL, Text::LabelSerialPort},
        {IDC_BAUD_RATE_LABEL, Text::LabelBaudRate},
        {IDC_UDP_PORT_LABEL, Text::LabelUdpPort},
        {IDC_DEVICE_ID_LABEL, Text::LabelDeviceId},
        {IDC_REFRESH_PORTS, Text::ButtonRefresh},
        {IDC_ADD_DEVICE, Text::ButtonAdd},
        {IDC_APPLY_MODIFICATION, Text::ButtonApply},
        {IDC_DELETE_DEVICE, Text::ButtonDelete},
        {IDC_RELOAD_DEVICES, Text::ButtonReload},
        {IDC_OPEN_MONITOR, Text::ButtonMonitor},
        {IDC_OPEN_DIAGNOSTICS, Text::ButtonDiagnostics},
        {IDC_SWITCH_LANGUAGE, Text::ButtonLanguage},
        {IDC_INVERT_X, Text::CheckInvertX},
        {IDC_INVERT_Y, Text::CheckInvertY},
    };
    // A wider face too: the layout must follow the measure, not a guess.
    for (int percent : {100, 115}) {
        // Integer division rounds down. For example, "Add" is 21 at 100% and 21 * 115 / 100 = 24
        // at 115%.
        const TextMeasure measure = [percent](const std::wstring& text) { return typicalWidth(text) * percent / 100; };
        const std::vector<ControlPlace> places = formLayout(measure);
        std::map<int, ControlPlace> byId;
        for (const ControlPlace& place : places) byId[place.id] = place;
        for (const auto& [id, text] : captions) {
            ASSERT_TRUE(byId.count(id)) << id;
            // A checkbox needs 24 more than its caption, for its box. Labels and buttons need only
            // the caption's width.
            const int room = id == IDC_INVERT_X || id == IDC_INVERT_Y ? 24 : 0;
            EXPECT_GE(byId[id].width, measure(uiText(text)) + room) << "control " << id << " at " << percent << "%";
        }
        for (const ControlPlace& place : places) {
            // These bounds, 25 and 440, are the same left and right edges that the Chinese table
            // uses (25 + 415).
            EXPECT_GE(place.x, 25) << place.id;
            EXPECT_LE(place.x + place.width, 440) << place.id;
        }
        // Fields start after their labels; a row's neighbours do not overlap.
        EXPECT_LT(byId[IDC_CONNECTION_TYPE_LABEL].x + byId[IDC_CONNECTION_TYPE_LABEL].width,
                  byId[IDC_CONNECTION_TYPE].x);
        EXPECT_LT(byId[IDC_SERIAL_PORT_LABEL].x + byId[IDC_SERIAL_PORT_LABEL].width, byId[IDC_SERIAL_PORT].x);
        EXPECT_LT(byId[IDC_SERIAL_PORT].x + byId[IDC_SERIAL_PORT].width, byId[IDC_REFRESH_PORTS].x);
        EXPECT_LT(byId[IDC_INVERT_X].x + byId[IDC_INVERT_X].width, byId[IDC_INVERT_Y].x);
        const int row[] = {IDC_ADD_DEVICE, IDC_APPLY_MODIFICATION, IDC_DELETE_DEVICE, IDC_RELOAD_DEVICES};
        // Each adjacent pair in the button row is compared, which covers three pairs for four
        // buttons.
        for (int i = 0; i + 1 < 4; ++i) EXPECT_LT(byId[row[i]].x + byId[row[i]].width, byId[row[i + 1]].x);
        EXPECT_LT(byId[IDC_OPEN_MONITOR].x + byId[IDC_OPEN_MONITOR].width, byId[IDC_OPEN_DIAGNOSTICS].x);
        EXPECT_LT(byId[IDC_OPEN_DIAGNOSTICS].x + byId[IDC_OPEN_DIAGNOSTICS].width, byId[IDC_SWITCH_LANGUAGE].x);
    }
}

// The edges are treated as half-open, so touching rectangles do not overlap. For example, a
// control at x 25 with width 80 ends at 105, and one starting at 105 does not cover it.
bool overlap(const ControlPlace& a, const ControlPlace& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The live monitor's shaping panel: right of the figures, level with the
// cross, inside the window and above the received bytes; its words fit in
// both languages; nothing covers anything else.
TEST_F(LanguageRestored, TheMonitorsShapingPanelFitsBesideTheCross) {
    using namespace monitor_layout;
    const std::map<int, Text> captions = {
        {IDC_DEAD_ZONE_X_LABEL, Text::LabelDeadZoneX},      {IDC_DEAD_ZONE_Y_LABEL, Text::LabelDeadZoneY},
        {IDC_CENTER_X_LABEL, Text::LabelCenterX},           {IDC_CENTER_Y_LABEL, Text::LabelCenterY},
        {IDC_INPUT_TIMEOUT_LABEL, Text::LabelInputTimeout}, {IDC_MONITOR_APPLY, Text::ButtonMonitorApply},
        {IDC_MONITOR_CANCEL, Text::ButtonMonitorCancel},
    };
    std::set<int> ids;
    // The shaping places are fixed and do not depend on the language. Each one is checked against
    // the monitor's constants and against every other place.
    for (const ControlPlace& a : kShapingPlaces) {
        ids.insert(a.id);
        EXPECT_TRUE(isMonitorControl(a.id)) << a.id;
        EXPECT_GE(a.x, kLinesLeft + kLinesWidth) << a.id;
        EXPECT_LE(a.x + a.width, kClientWidth - kMargin) << a.id;
        EXPECT_GE(a.y, kCrossTop) << a.id;
        // With kCrossTop + kCross + 30 as the bottom bound, the panel must end before the received
        // bytes' caption.
        EXPECT_LE(a.y + a.height, kCrossTop + kCross + 30) << a.id;  // the bytes' caption starts there
        for (const ControlPlace& b : kShapingPlaces)
            if (b.id != a.id) EXPECT_FALSE(overlap(a, b)) << a.id << " and " << b.id;
    }
    // The panel holds twelve distinct controls. Only the seven in captions have their width
    // checked against words.
    EXPECT_EQ(ids.size(), 12u);
    for (UiLanguage language : kLanguages) {
        setUiLanguage(language);
        for (const ControlPlace& place : kShapingPlaces) {
            const auto caption = captions.find(place.id);
            if (caption == captions.end()) continue;
            // Unlike the main window's check, no room is added here, and only the unscaled measure
            // is used.
            EXPECT_GE(place.width, typicalWidth(uiText(caption->second))) << nameOf(language) << " " << place.id;
        }
    }
}

// In both languages and a wider face: no two controls shown together cover
// each other (the group boxes only frame theirs; the serial and the UDP
// controls are never shown together), and all lie inside the client area of
// the window (its outer size less the frame of a Win32 window at 96 DPI).
TEST_F(LanguageRestored, NoControlCoversAnotherAndAllFitTheWindow) {
    // The group boxes only frame their controls, so they are left out of the overlap check.
    const std::set<int> frames = {IDC_SERIAL_GROUP, IDC_UDP_GROUP};
    const std::set<int> serial = {IDC_SERIAL_PORT_LABEL, IDC_SERIAL_PORT, IDC_REFRESH_PORTS, IDC_BAUD_RATE_LABEL,
                                  IDC_BAUD_RATE};
    const std::set<int> udp = {IDC_UDP_PORT_LABEL, IDC_UDP_PORT};
    for (UiLanguage language : kLanguages)
        for (int percent : {100, 115}) {
            setUiLanguage(language);
            const TextMeasure measure = [percent](const std::wstring& text) {
                return typicalWidth(text) * percent / 100;
            };
            const std::vector<ControlPlace> places = formLayout(measure);
            for (const ControlPlace& a : places) {
                SCOPED_TRACE(std::string(nameOf(language)) + " " + std::to_string(percent) + "% control " +
                             std::to_string(a.id));
                EXPECT_GE(a.x, 25);
                EXPECT_LE(a.x + a.width, 440);
                // The bound is the window's height less 39 for its frame. With the 590-high window
                // the table's comment names, that gives 551, and the Chinese strip ends at 526 +
                // 23 = 549.
                EXPECT_LE(a.y + a.height, kWindowHeight - 39);
                for (const ControlPlace& b : places) {
                    // The condition b.id <= a.id skips the control itself and checks each pair
                    // only once.
                    if (b.id <= a.id || frames.count(a.id) || frames.count(b.id)) continue;
                    // Serial and UDP controls are shown one set at a time, so they may share
                    // space.
                    if ((serial.count(a.id) && udp.count(b.id)) || (udp.count(a.id) && serial.count(b.id))) continue;
                    EXPECT_FALSE(overlap(a, b)) << "and " << b.id;
                }
            }
        }
}

}  // namespace

namespace {

// A note made before a change of the language is shown in the new one: it
// is kept as its reason and codes, never as words to be matched back.
TEST_F(LanguageRestored, NotesAreWordedWhenShown) {
    // The failure keeps its reason and the serial code, not words. failureText words it when
    // asked, in the current language unless one is given.
    const DeviceFailure busy{FailureReason::PortCannotOpen, SerialOpenFailure{SerialOpenError::Busy, 16, {}}};
    EXPECT_EQ(failureText(busy), L"串口无法打开: 串口已被其他程序占用");
    EXPECT_EQ(failureText(busy, UiLanguage::English),
              L"The serial port cannot be opened: The serial port is used by another program");
    // After the switch to English, the same stored failure is worded in English with no new data.
    setUiLanguage(UiLanguage::English);
    EXPECT_EQ(failureText(busy), L"The serial port cannot be opened: The serial port is used by another program");
    // The refusal keeps its status. Its English text is Status4's, and its Chinese text is given
    // explicitly below.
    const DeviceFailure refused{FailureReason::DeviceRefused, refusalByStatus(DeviceStatus::OwnedElsewhere)};
    EXPECT_EQ(failureText(refused), uiText(Text::Status4));
    EXPECT_EQ(failureText(refused, UiLanguage::Chinese), L"设备已被其他应用程序使用");
}

}  // namespace
