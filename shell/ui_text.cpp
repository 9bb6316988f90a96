// Looking texts up, filling their places, and the current language; the
// tables are in ui_text_zh.cpp and ui_text_en.cpp.
#include "shell/ui_text.h"

#include <array>

#include "settings/profile.h"
#include "settings/settings.h"

std::span<const TextEntry> chineseTextTable();
std::span<const TextEntry> englishTextTable();

namespace {

constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::Count);
constexpr std::size_t kLanguageBuffer = 16;

// The texts of one language by id; an id a table lacks reads as empty (the
// table test makes sure there is none).
using IndexedTable = std::array<std::wstring, kTextCount>;

IndexedTable indexed(std::span<const TextEntry> table) {
    IndexedTable texts;
    for (const TextEntry& entry : table) {
        const auto slot = static_cast<std::size_t>(entry.id);
        if (slot < kTextCount && entry.text != nullptr) texts[slot] = entry.text;
    }
    return texts;
}

const IndexedTable& texts(UiLanguage language) {
    static const IndexedTable chinese = indexed(chineseTextTable());
    static const IndexedTable english = indexed(englishTextTable());
    return language == UiLanguage::English ? english : chinese;
}

UiLanguage current = UiLanguage::Chinese;

// The device layer's texts, in the order of their ids.
constexpr Text kDeviceTexts[] = {
    Text::Status0,
    Text::Status1,
    Text::Status2,
    Text::Status3,
    Text::Status4,
    Text::Status5,
    Text::Status6,
    Text::Status7,
    Text::Status8,
    Text::Status9,
    Text::Status10,
    Text::Status11,
    Text::Status12,
    Text::Status13,
    Text::Status14,
    Text::Status15,
    Text::StatusUndefined,
    Text::SerialNoAccess,
    Text::SerialBusy,
    Text::SerialBadSettings,
    Text::VJoyCheckDriverDisabled,
    Text::VJoyCheckVersionMismatch,
};

// Device texts with one value, {0} (an error code, a vJoy device id).
constexpr Text kDevicePatterns[] = {
    Text::SerialErrorCode,  Text::VJoyCheckReady,   Text::VJoyCheckMissing,
    Text::VJoyCheckNoXAxis, Text::VJoyCheckNoYAxis, Text::VJoyCheckTooFewButtons,
};

std::wstring fillPlaces(std::wstring_view pattern, std::span<const std::wstring_view> values) {
    std::wstring out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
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

std::span<const TextEntry> textTable(UiLanguage language) {
    return language == UiLanguage::English ? englishTextTable() : chineseTextTable();
}

UiLanguage uiLanguage() { return current; }
void setUiLanguage(UiLanguage language) { current = language; }

const std::wstring& uiText(Text id) { return uiText(id, current); }

const std::wstring& uiText(Text id, UiLanguage language) {
    static const std::wstring none;
    const auto slot = static_cast<std::size_t>(id);
    return slot < kTextCount ? texts(language)[slot] : none;
}

std::wstring formatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
    return fillPlaces(pattern, std::span<const std::wstring_view>(values.begin(), values.size()));
}

std::wstring uiFormat(Text id, std::initializer_list<std::wstring_view> values) {
    return formatText(uiText(id), values);
}

bool isUiText(std::wstring_view text, Text id) {
    return text == uiText(id, UiLanguage::Chinese) || text == uiText(id, UiLanguage::English);
}

bool startsWithUiText(std::wstring_view text, Text id) {
    for (UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        std::wstring_view head = uiText(id, language);
        head = head.substr(0, head.find(L'{'));
        if (!head.empty() && text.substr(0, head.size()) == head) return true;
    }
    return false;
}

std::wstring deviceTextInUiLanguage(const std::wstring& text) {
    for (Text id : kDeviceTexts)
        if (text == uiText(id, UiLanguage::Chinese)) return uiText(id);
    // "错误代码 N" from the Windows serial port, the self-check of a vJoy id.
    for (Text id : kDevicePatterns)
        if (const auto values = matchPattern(uiText(id, UiLanguage::Chinese), text); values && !values->empty())
            return uiFormat(id, {(*values)[0]});
    return text;
}

std::optional<std::vector<std::wstring>> matchPattern(std::wstring_view pattern, std::wstring_view text) {
    std::vector<std::wstring> values;
    std::size_t p = 0;
    std::size_t t = 0;
    auto isPlace = [&](std::size_t at) {
        return at + 2 < pattern.size() && pattern[at] == L'{' && pattern[at + 1] >= L'0' && pattern[at + 1] <= L'9' &&
               pattern[at + 2] == L'}';
    };
    while (p < pattern.size()) {
        if (!isPlace(p)) {
            if (t >= text.size() || text[t] != pattern[p]) return std::nullopt;
            ++p;
            ++t;
            continue;
        }
        const auto index = static_cast<std::size_t>(pattern[p + 1] - L'0');
        p += 3;
        // The fixed piece after the place, up to the next place or the end.
        std::size_t pieceEnd = p;
        while (pieceEnd < pattern.size() && !isPlace(pieceEnd)) ++pieceEnd;
        const std::wstring_view piece = pattern.substr(p, pieceEnd - p);
        std::size_t valueEnd;
        if (piece.empty()) {
            if (pieceEnd < pattern.size()) return std::nullopt;  // two places side by side: no way to split
            valueEnd = text.size();
        } else if (pieceEnd == pattern.size()) {
            // The last piece ends the text.
            if (text.size() < t + piece.size() || text.substr(text.size() - piece.size()) != piece) return std::nullopt;
            valueEnd = text.size() - piece.size();
        } else {
            valueEnd = text.find(piece, t);
            if (valueEnd == std::wstring_view::npos) return std::nullopt;
        }
        if (values.size() <= index) values.resize(index + 1);
        values[index] = std::wstring(text.substr(t, valueEnd - t));
        t = valueEnd;
    }
    if (t != text.size()) return std::nullopt;
    return values;
}

std::wstring textInLanguage(const std::wstring& text, UiLanguage language) {
    if (text.empty()) return text;
    // Fixed texts first: they cannot be mistaken.
    for (UiLanguage from : {UiLanguage::Chinese, UiLanguage::English})
        for (std::size_t key = 0; key < kTextCount; ++key) {
            const std::wstring& pattern = texts(from)[key];
            if (pattern == text && pattern.find(L'{') == std::wstring::npos) return texts(language)[key];
        }
    for (UiLanguage from : {UiLanguage::Chinese, UiLanguage::English})
        for (std::size_t key = 0; key < kTextCount; ++key) {
            const std::wstring& pattern = texts(from)[key];
            if (pattern.find(L'{') == std::wstring::npos) continue;
            const auto values = matchPattern(pattern, text);
            if (!values) continue;
            std::vector<std::wstring> carried;
            for (const std::wstring& value : *values) carried.push_back(textInLanguage(value, language));
            std::vector<std::wstring_view> views(carried.begin(), carried.end());
            return fillPlaces(texts(language)[key], views);
        }
    return text;
}

std::optional<UiLanguage> languageFromKey(std::wstring_view value) {
    if (value == L"en" || value == L"EN" || value == L"En") return UiLanguage::English;
    if (value == L"zh" || value == L"ZH" || value == L"Zh") return UiLanguage::Chinese;
    return std::nullopt;
}

std::wstring languageKey(UiLanguage language) { return language == UiLanguage::English ? L"en" : L"zh"; }

UiLanguage loadLanguageSetting() {
    const std::wstring value = getPrivateProfileString(L"General", L"Language", L"", kLanguageBuffer, settingsPath());
    return languageFromKey(value).value_or(UiLanguage::Chinese);
}

void saveLanguageSetting(UiLanguage language) {
    writePrivateProfileString(L"General", L"Language", languageKey(language).c_str(), settingsPath());
}
