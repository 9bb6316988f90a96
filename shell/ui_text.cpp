// Looking texts up, filling their places, the device layer's codes in words,
// and the current language; the tables are in ui_text_zh.cpp and
// ui_text_en.cpp.
#include "shell/ui_text.h"

#include <array>

#include "settings/profile.h"
#include "settings/settings.h"

namespace tessaly::shell {

// Defined elsewhere; each returns one language's unordered entries.
std::span<const TextEntry> chineseTextTable();
std::span<const TextEntry> englishTextTable();

namespace {

// Count is the enumeration's last member, so this equals the number of text ids.
constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::Count);
// The most characters read for the Language value.
constexpr std::size_t kLanguageBuffer = 16;

// The texts of one language by id; an id a table lacks reads as empty (the
// table test makes sure there is none).
using IndexedTable = std::array<std::wstring, kTextCount>;

// Entries with an id outside the enumeration or a null text are skipped. A repeated id keeps the
// later text.
IndexedTable indexed(std::span<const TextEntry> table) {
    IndexedTable texts;
    for (const TextEntry& entry : table) {
        const auto slot = static_cast<std::size_t>(entry.id);
        if (slot < kTextCount && entry.text != nullptr) texts[slot] = entry.text;
    }
    return texts;
}

// Each table is built once, on first use. Any language other than English reads the Chinese table.
const IndexedTable& texts(UiLanguage language) {
    static const IndexedTable chinese = indexed(chineseTextTable());
    static const IndexedTable english = indexed(englishTextTable());
    return language == UiLanguage::English ? english : chinese;
}

// The language of the window, Chinese until setUiLanguage or loadLanguageSetting changes it; a
// plain global with no locking.
UiLanguage current = UiLanguage::Chinese;

// Single pass over the pattern; only one-digit places {0} to {9} are recognised. With "{1} of {0}"
// and values "a", "b" the result is "b of a". A place with no value, such as {5} with two values,
// is copied as it stands. Values are appended and never scanned, so a value holding "{0}" stays
// literal. "{12}" is no place, because its third character is '2' and not '}'.
std::wstring fillPlaces(std::wstring_view pattern, std::span<const std::wstring_view> values) {
    std::wstring out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // i + 2 < size makes sure all three characters of a place are inside the pattern.
        if (pattern[i] == L'{' && i + 2 < pattern.size() && pattern[i + 1] >= L'0' && pattern[i + 1] <= L'9' &&
            pattern[i + 2] == L'}') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - L'0');
            if (index < values.size()) {
                out += values[index];
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

// The raw entries as the table gives them, not the indexed array.
std::span<const TextEntry> textTable(UiLanguage language) {
    return language == UiLanguage::English ? englishTextTable() : chineseTextTable();
}

UiLanguage uiLanguage() { return current; }
void setUiLanguage(UiLanguage language) { current = language; }

const std::wstring& uiText(Text id) { return uiText(id, current); }

// An id outside the enumeration gets a static empty string. Every reference returned refers to
// static storage and stays valid for the whole run.
const std::wstring& uiText(Text id, UiLanguage language) {
    static const std::wstring none;
    const auto slot = static_cast<std::size_t>(id);
    return slot < kTextCount ? texts(language)[slot] : none;
}

// The initializer list's elements are contiguous, so they can be viewed as a span without copying.
std::wstring formatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
    return fillPlaces(pattern, std::span<const std::wstring_view>(values.begin(), values.size()));
}

std::wstring uiFormat(Text id, std::initializer_list<std::wstring_view> values) {
    return formatText(uiText(id), values);
}

std::wstring uiFormat(Text id, UiLanguage language, std::initializer_list<std::wstring_view> values) {
    return formatText(uiText(id, language), values);
}

// Both languages are checked, so a note kept from before a language change still matches.
bool isUiText(std::wstring_view text, Text id) {
    return text == uiText(id, UiLanguage::Chinese) || text == uiText(id, UiLanguage::English);
}

// The head is the text up to its first '{', or the whole text when it has none. For "Port {0}
// lost" the head is "Port ". An empty head, from an empty text or one that starts with a place,
// never matches.
bool startsWithUiText(std::wstring_view text, Text id) {
    for (UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        std::wstring_view head = uiText(id, language);
        head = head.substr(0, head.find(L'{'));
        if (!head.empty() && text.substr(0, head.size()) == head) return true;
    }
    return false;
}

namespace {

// The number of entries from Status0 to Status15.
constexpr int kStatusCount = 16;

// TooFewButtons and any value outside the enumeration reach the final return.
Text checkTextId(device::VJoyDeviceCheck check) {
    switch (check) {
    case device::VJoyDeviceCheck::Ready:
        return Text::VJoyCheckReady;
    case device::VJoyDeviceCheck::DriverDisabled:
        return Text::VJoyCheckDriverDisabled;
    case device::VJoyDeviceCheck::VersionMismatch:
        return Text::VJoyCheckVersionMismatch;
    case device::VJoyDeviceCheck::Missing:
        return Text::VJoyCheckMissing;
    case device::VJoyDeviceCheck::NoXAxis:
        return Text::VJoyCheckNoXAxis;
    case device::VJoyDeviceCheck::NoYAxis:
        return Text::VJoyCheckNoYAxis;
    case device::VJoyDeviceCheck::TooFewButtons:
        break;
    }
    return Text::VJoyCheckTooFewButtons;
}

// SearchPath and any value outside the enumeration reach the final return.
Text placeTextId(device::VJoyPlaceKind kind) {
    switch (kind) {
    case device::VJoyPlaceKind::ProgramFolder:
        return Text::VJoyPlaceProgramFolder;
    case device::VJoyPlaceKind::InstallerFolder:
        return Text::VJoyPlaceInstallerFolder;
    case device::VJoyPlaceKind::SdkFolder:
        return Text::VJoyPlaceSdkFolder;
    case device::VJoyPlaceKind::SearchPath:
        break;
    }
    return Text::VJoyPlaceSearchPath;
}

}  // namespace

// Relies on Status0 to Status15 being consecutive: code 3 gives Status3, while a negative code or
// one of 16 or more gives StatusUndefined.
std::wstring deviceStatusText(device::DeviceStatus status, UiLanguage language) {
    const int code = static_cast<int>(status);
    if (code < 0 || code >= kStatusCount) return uiText(Text::StatusUndefined, language);
    return uiText(static_cast<Text>(static_cast<int>(Text::Status0) + code), language);
}

// The id goes into {0} as a decimal number.
std::wstring vjoyCheckText(device::VJoyDeviceCheck check, unsigned id, UiLanguage language) {
    return uiFormat(checkTextId(check), language, {std::to_wstring(id)});
}

// None gives an empty text; Error puts the device layer's description into {0}.
std::wstring refusalText(const device::DeviceRefusal& refusal, UiLanguage language) {
    switch (refusal.cause) {
    case device::RefusalCause::None:
        return {};
    case device::RefusalCause::Status:
        return deviceStatusText(refusal.status, language);
    case device::RefusalCause::VJoyCheck:
        return vjoyCheckText(refusal.check, refusal.joystickId, language);
    case device::RefusalCause::Error:
        return uiFormat(Text::RefusedByError, language, {refusal.description});
    }
    // Reached only by a cause outside the enumeration.
    return {};
}

// Other and any value outside the enumeration fall through: the system's own text when it has one,
// otherwise the numeric code in {0}.
std::wstring serialOpenText(const device::SerialOpenFailure& failure, UiLanguage language) {
    switch (failure.error) {
    case device::SerialOpenError::None:
        return {};
    case device::SerialOpenError::NoAccess:
        return uiText(Text::SerialNoAccess, language);
    case device::SerialOpenError::Busy:
        return uiText(Text::SerialBusy, language);
    case device::SerialOpenError::BadSettings:
        return uiText(Text::SerialBadSettings, language);
    case device::SerialOpenError::Other:
        break;
    }
    if (!failure.systemText.empty()) return failure.systemText;
    return uiFormat(Text::SerialErrorCode, language, {std::to_wstring(failure.systemCode)});
}

// Each place is preceded by a line break, so a non-empty result starts with one. An empty list
// gives an empty text.
std::wstring vjoyPlacesText(const std::vector<device::VJoyLibraryPlace>& places, UiLanguage language) {
    std::wstring text;
    for (const device::VJoyLibraryPlace& place : places)
        text += L"\n" + uiFormat(placeTextId(place.kind), language, {place.where});
    return text;
}

// Only these three spellings of each key are accepted; "eN" or "zh-CN" give nullopt.
std::optional<UiLanguage> languageFromKey(std::wstring_view value) {
    if (value == L"en" || value == L"EN" || value == L"En") return UiLanguage::English;
    if (value == L"zh" || value == L"ZH" || value == L"Zh") return UiLanguage::Chinese;
    return std::nullopt;
}

// Any language other than English is written as "zh".
std::wstring languageKey(UiLanguage language) { return language == UiLanguage::English ? L"en" : L"zh"; }

UiLanguage loadLanguageSetting() {
    const std::wstring value =
        settings::getPrivateProfileString(L"General", L"Language", L"", kLanguageBuffer, settings::settingsPath());
    return languageFromKey(value).value_or(UiLanguage::Chinese);
}

void saveLanguageSetting(UiLanguage language) {
    // Writes under the same [General] Language key that loadLanguageSetting reads.
    settings::writePrivateProfileString(L"General", L"Language", languageKey(language).c_str(),
                                        settings::settingsPath());
}

}  // namespace tessaly::shell
