// Windows locations for the settings file: the user's roaming application-data
// folder (SHGetFolderPathW, CSIDL_APPDATA) and the program's own folder
// (GetModuleFileNameW). Never depends on the INI format.
#include "settings/settings_platform.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace tessaly::settings {

// Windows port names are short ("COM3"); the system's limit for them.
const std::size_t kSerialPortReadLimit = 31;

std::wstring userSettingsFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    std::wstring path = std::wstring(folder) + L"\\Tessaly\\";
    // An existing folder is fine; a folder that cannot be made leaves the
    // settings unsaved, with no message.
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::wstring programFolder() {
    // Long paths need more than MAX_PATH; the system cuts a path that does
    // not fit and says so by filling the whole buffer.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<wchar_t> buffer(size, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return {};
        if (length < size) {
            std::wstring path(buffer.data(), length);
            const std::size_t slash = path.rfind(L'\\');
            if (slash == std::wstring::npos) return {};
            return path.substr(0, slash + 1);
        }
    }
    return {};
}

void prepareSettingsFileOn(const std::wstring& path) { (void)path; }

}  // namespace tessaly::settings
