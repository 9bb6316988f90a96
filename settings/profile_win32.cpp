// The private-profile functions on Windows: the system's own
// GetPrivateProfileStringW, GetPrivateProfileIntW and WritePrivateProfileStringW.
// A file that does not exist yet is first created holding only a UTF-16LE
// byte-order mark: the system then writes it in UTF-16, where without the mark
// it would write the ANSI code page and turn Chinese names into question
// marks. Never depends on the settings keys or on any toolkit.
#include "settings/profile.h"

#include "settings/profile_document.h"
#include "text/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaly::settings {

namespace {

// The system takes the buffer size as a DWORD; a larger request is no use for
// an INI value and is cut here rather than allocated.
constexpr std::size_t kLargestBuffer = 1u << 20;

std::wstring trimmedDefault(const wchar_t* defaultValue, std::size_t bufferSize) {
    std::wstring result = defaultValue != nullptr ? defaultValue : L"";
    while (!result.empty() && result.back() == L' ') result.pop_back();
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

bool fileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates path holding the UTF-16LE byte-order mark; false when it cannot.
bool createUtf16File(const std::wstring& path) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    static const unsigned char kMark[] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = ::WriteFile(file, kMark, sizeof kMark, &written, nullptr) && written == sizeof kMark;
    ::CloseHandle(file);
    if (!ok) ::DeleteFileW(path.c_str());
    return ok;
}

ProfileWriteFailure writeFailureObserver;

// The system's text for an error code, on one line.
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : toUtf8(message);
}

}  // namespace

std::wstring getPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                     std::size_t bufferSize, const std::wstring& path) {
    if (bufferSize == 0) return {};
    // A null name would list the section or key names instead of reading a value.
    if (section == nullptr || key == nullptr) return trimmedDefault(defaultValue, bufferSize);
    std::vector<wchar_t> buffer(std::min(bufferSize, kLargestBuffer), L'\0');
    const DWORD length = ::GetPrivateProfileStringW(section, key, defaultValue != nullptr ? defaultValue : L"",
                                                    buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    return std::wstring(buffer.data(), std::min<std::size_t>(length, buffer.size() - 1));
}

int getPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const std::wstring& path) {
    if (section == nullptr || key == nullptr) return defaultValue;
    return static_cast<int>(::GetPrivateProfileIntW(section, key, defaultValue, path.c_str()));
}

bool writePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const std::wstring& path) {
    // The system writes whatever it is given; text that would break the
    // file's lines is refused here, as on every other platform.
    if (section == nullptr || !ProfileDocument::validSectionName(toUtf8(section))) return false;
    if (key != nullptr && !ProfileDocument::validKeyName(toUtf8(key))) return false;
    if (key != nullptr && value != nullptr && !ProfileDocument::validValue(toUtf8(value))) return false;

    // Deleting from a file that is not there must not create one.
    const bool deleting = key == nullptr || value == nullptr;
    if (deleting && !fileExists(path)) return true;
    const bool created = !deleting && !fileExists(path) && createUtf16File(path);
    if (::WritePrivateProfileStringW(section, key, value, path.c_str())) return true;
    const DWORD error = ::GetLastError();
    if (created) ::DeleteFileW(path.c_str());
    if (writeFailureObserver) writeFailureObserver(path, systemMessage(error));
    return false;
}

void setProfileWriteFailureObserver(ProfileWriteFailure observer) { writeFailureObserver = std::move(observer); }

// The system's functions read and write the file on every call; a batch has
// nothing to gather.
ProfileBatch::ProfileBatch(const std::wstring& path) : path_(path) {}

ProfileBatch::~ProfileBatch() = default;

}  // namespace tessaly::settings
