// The places of the vJoy interface library on Windows: the program's folder,
// the x64 DLL folder vJoy's installer records in its uninstall key, and
// VJOY_SDK_DIR, all read through the wide API so that a folder such as
// D:\软件\vJoy arrives whole.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "device/vjoy_search.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

// vJoy's installer keeps its folders under its own uninstall key.
constexpr wchar_t kInstallerKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1";
constexpr wchar_t kInstallerValue[] = L"DllX64Location";

std::optional<std::string> programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return std::nullopt;
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    return toUtf8(path.substr(0, slash));
}

// A string value of the installer's key in one registry view (the 64-bit
// installer writes the 64-bit view, an older one the 32-bit view).
std::optional<std::string> installerValue(REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, kInstallerValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0 && bytes < 65536) {
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key, kInstallerValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
            ERROR_SUCCESS) {
            text.resize(std::min<std::size_t>(got / sizeof(wchar_t), text.size()));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            if (!text.empty()) result = toUtf8(text);
        }
    }
    ::RegCloseKey(key);
    return result;
}

std::optional<std::string> environmentValue(const wchar_t* name) {
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), needed);
    if (length == 0 || length >= needed) return std::nullopt;
    value.resize(length);
    return toUtf8(value);
}

}  // namespace

VJoyLibraryPlaces systemVJoyLibraryPlaces() {
    VJoyLibraryPlaces places;
    places.programFolder = programFolder();
    places.installerFolder = installerValue(KEY_WOW64_64KEY);
    if (!places.installerFolder) places.installerFolder = installerValue(KEY_WOW64_32KEY);
    places.sdkFolder = environmentValue(L"VJOY_SDK_DIR");
    return places;
}

}  // namespace tessaly::device
