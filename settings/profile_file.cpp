// The private-profile functions over plain files (UTF-8, or UTF-16LE when the
// file says so), for systems without them (Linux). Each call reads the file, and each change replaces it
// atomically; inside a ProfileBatch the calls work on one loaded copy that is
// written once at the end. Never depends on the settings keys or any toolkit.
#include "settings/profile.h"

#include "settings/file_replace.h"
#include "settings/profile_document.h"
#include "text/wide_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace tessaly::settings {

namespace {

constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";

struct LoadedFile {
    ProfileDocument document;
    bool writable = true;  // false when the file exists but could not be read
    bool utf16le = false;  // a file from Windows, kept in its encoding
};

LoadedFile load(const std::string& path) {
    std::string contents;
    LoadedFile loaded;
    switch (readWholeFile(path, contents)) {
    case FileReadResult::Read:
        if (contents.starts_with(kUtf16leMark)) {
            loaded.utf16le = true;
            loaded.document = ProfileDocument(utf16leToUtf8(std::string_view(contents).substr(kUtf16leMark.size())));
        } else if (contents.starts_with(kUtf16beMark)) {
            // Not worth a reader of its own; treated like a file we cannot read.
            loaded.writable = false;
        } else {
            loaded.document = ProfileDocument(contents);
        }
        break;
    case FileReadResult::Absent:
        break;
    case FileReadResult::Unreadable:
        // Reads give the defaults; writing would destroy what we could not read.
        loaded.writable = false;
        break;
    }
    return loaded;
}

std::string fileBytes(const LoadedFile& file) {
    if (file.utf16le) return std::string(kUtf16leMark) + utf8ToUtf16le(file.document.text());
    return file.document.text();
}

ProfileWriteFailure writeFailureObserver;

void reportWriteFailure(const std::string& path, const std::string& reason) {
    if (writeFailureObserver) writeFailureObserver(fromUtf8(path), reason);
}

// Writes the file and reports a failure with the system's reason.
bool replaceAndReport(const std::string& path, const LoadedFile& file) {
    if (replaceFile(path, fileBytes(file))) return true;
    reportWriteFailure(path, std::strerror(errno));
    return false;
}

constexpr const char* kUnreadableReason = "the file exists but cannot be read";

struct Batch {
    LoadedFile file;
    int depth = 0;
    bool changed = false;
};

// Open batches by file path. The profile calls come from one thread; the mutex
// only keeps a stray call from another thread from corrupting the map.
std::mutex batchesMutex;
std::map<std::string, Batch> batches;

// Runs work on the open batch's copy of the file, or on the file as read now.
template <class Work>
auto withFile(const std::string& path, Work work) {
    std::lock_guard lock(batchesMutex);
    if (auto open = batches.find(path); open != batches.end()) return work(open->second.file);
    LoadedFile file = load(path);
    return work(file);
}

std::optional<std::string> readValue(const wchar_t* section, const wchar_t* key, const std::wstring& path) {
    if (section == nullptr || key == nullptr) return std::nullopt;
    const std::string sectionName = toUtf8(section);
    const std::string keyName = toUtf8(key);
    return withFile(toUtf8(path), [&](const LoadedFile& file) { return file.document.value(sectionName, keyName); });
}

int parseProfileInt(std::wstring_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Digits beyond 32 bits wrap around, as the system's reader does.
    std::uint32_t result = 0;
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        for (i += 2; i < text.size(); ++i) {
            const wchar_t c = text[i];
            std::uint32_t digit;
            if (c >= L'0' && c <= L'9')
                digit = static_cast<std::uint32_t>(c - L'0');
            else if (c >= L'a' && c <= L'f')
                digit = static_cast<std::uint32_t>(c - L'a' + 10);
            else if (c >= L'A' && c <= L'F')
                digit = static_cast<std::uint32_t>(c - L'A' + 10);
            else
                break;
            result = result * 16u + digit;
        }
    } else {
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
            result = result * 10u + static_cast<std::uint32_t>(text[i] - L'0');
        }
    }
    if (negative) result = 0u - result;
    return static_cast<int>(result);
}

}  // namespace

std::wstring getPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                     std::size_t bufferSize, const std::wstring& path) {
    if (bufferSize == 0) return {};
    const std::optional<std::string> found = readValue(section, key, path);
    std::wstring result;
    if (found) {
        // Bytes that are not UTF-8 survive the trip to a wide string and back.
        result = fromUtf8KeepingBytes(*found);
    } else if (defaultValue != nullptr) {
        // Trailing blanks of the default go, as with the system's reader.
        result = defaultValue;
        while (!result.empty() && result.back() == L' ') result.pop_back();
    }
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

int getPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const std::wstring& path) {
    const std::optional<std::string> found = readValue(section, key, path);
    if (!found || found->empty()) return defaultValue;
    return parseProfileInt(fromUtf8(*found));
}

bool writePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const std::wstring& path) {
    if (section == nullptr) return false;
    const std::string sectionName = toUtf8(section);
    if (!ProfileDocument::validSectionName(sectionName)) return false;
    std::optional<std::string> keyName;
    std::optional<std::string> text;
    if (key != nullptr) {
        keyName = toUtf8(key);
        if (!ProfileDocument::validKeyName(*keyName)) return false;
        if (value != nullptr) {
            text = toUtf8KeepingBytes(value);
            if (!ProfileDocument::validValue(*text)) return false;
        }
    }
    const std::string filePath = toUtf8(path);
    std::lock_guard lock(batchesMutex);
    auto open = batches.find(filePath);
    LoadedFile single;
    if (open == batches.end()) single = load(filePath);
    LoadedFile& file = open != batches.end() ? open->second.file : single;
    if (!file.writable) {
        // Inside a batch the refusal is reported once, when the batch ends.
        if (open != batches.end())
            open->second.changed = true;
        else
            reportWriteFailure(filePath, kUnreadableReason);
        return false;
    }

    ProfileDocument& document = file.document;
    bool changed;
    if (!keyName)
        changed = document.deleteSection(sectionName);
    else if (!text)
        changed = document.deleteKey(sectionName, *keyName);
    else
        changed = document.setValue(sectionName, *keyName, *text);
    if (!changed) return true;

    if (open != batches.end()) {
        open->second.changed = true;
        return true;
    }
    return replaceAndReport(filePath, file);
}

void setProfileWriteFailureObserver(ProfileWriteFailure observer) {
    std::lock_guard lock(batchesMutex);
    writeFailureObserver = std::move(observer);
}

ProfileBatch::ProfileBatch(const std::wstring& path) : path_(path) {
    const std::string filePath = toUtf8(path_);
    std::lock_guard lock(batchesMutex);
    auto [open, inserted] = batches.try_emplace(filePath);
    if (inserted) open->second.file = load(filePath);
    ++open->second.depth;
}

ProfileBatch::~ProfileBatch() {
    const std::string filePath = toUtf8(path_);
    std::lock_guard lock(batchesMutex);
    auto open = batches.find(filePath);
    if (open == batches.end() || --open->second.depth > 0) return;
    if (open->second.changed) {
        if (open->second.file.writable)
            replaceAndReport(filePath, open->second.file);
        else
            reportWriteFailure(filePath, kUnreadableReason);
    }
    batches.erase(open);
}

}  // namespace tessaly::settings
