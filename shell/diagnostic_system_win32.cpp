// The machine's facts for the diagnostic report on Windows: the system's
// true version (RtlGetVersion, which no manifest shims), the library's file
// version resource and file access. There is no uinput here.
// Must never depend on a toolkit or the device runtime.
#include <windows.h>

#include <string>
#include <vector>

#include "shell/diagnostic_system.h"
#include "text/wide_text.h"

namespace tessaly::shell {

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// Each Win32 call here takes wide paths, so UTF-8 paths are converted with fromUtf8 from
// text/wide_text.h.
std::wstring wide(const std::string& path) { return fromUtf8(path); }

// wine_get_version is exported only by Wine's ntdll. Its presence adds a Wine suffix to the system
// text; when it is absent, the suffix is empty.
std::string wineVersion() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    using WineGetVersion = const char*(CDECL*)();
    const auto get =
        ntdll != nullptr ? reinterpret_cast<WineGetVersion>(::GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    return get != nullptr ? std::string(", Wine ") + get() : std::string();
}

}  // namespace

// RtlGetVersion is looked up at run time from ntdll. A return of 0 means success; any other
// result, or a missing export, gives the fallback text, still with the Wine suffix.
std::string operatingSystemText() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto get =
        ntdll != nullptr ? reinterpret_cast<RtlGetVersionFunction>(::GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (get == nullptr || get(&info) != 0) return "Windows (version unknown)" + wineVersion();
    return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " build " +
           std::to_string(info.dwBuildNumber) + wineVersion();
}

std::string libraryFileVersion(const std::string& path) {
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) return {};
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

bool fileExists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Opening the file for reading is the test, so permissions and other processes' locks both count.
// Sharing read and write lets the test pass while another handle that allows that sharing is open.
bool fileReadable(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool fileWritable(const std::string& path) {
    std::wstring target = wide(path);
    if (!fileExists(path)) {
        // The folder decides: a file made there and removed again at once.
        const std::size_t slash = target.find_last_of(L"\\/");
        target = (slash == std::wstring::npos ? std::wstring(L".") : target.substr(0, slash)) + L"\\~tessaly-check.tmp";
        // CREATE_NEW fails instead of touching an existing file of that name. Delete-on-close
        // removes the probe once its handle is closed.
        const HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(probe);
        return true;
    }
    // An existing file is tested by opening it for writing without changing its contents.
    const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// A default record has applies set to false, so on Windows the report leaves out the uinput
// section and its findings.
DiagnosticUinput uinputState() { return {}; }

}  // namespace tessaly::shell
