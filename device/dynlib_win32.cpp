// Windows libraries through LoadLibraryW/GetProcAddress.
// Must never depend on what the library is for.
#include "device/dynlib.h"

#include <windows.h>

#include <utility>

#include "text/wide_text.h"

namespace tessaly::device {

namespace {
// Per thread, so lastErrorCode and lastErrorText give the last failed load of the calling thread;
// a later successful load leaves them as they were.
thread_local int lastCode = 0;
thread_local std::string lastText;

// Asks the system for the text of code in its default language; the system allocates the buffer,
// which is freed with LocalFree. Trailing line breaks are cut so the text can follow "name: ".
// Empty when the system has no text for the code.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return toUtf8(message);
}

}  // namespace

bool DynamicLibrary::load(const std::string& nameOrPath) {
    release();
    const std::wstring name = fromUtf8(nameOrPath);
    handle_ = reinterpret_cast<void*>(::LoadLibraryW(name.c_str()));
    if (handle_ == nullptr) {
        // Read at once after the failing call, before another call can overwrite the thread's last
        // error.
        const DWORD code = ::GetLastError();
        lastCode = static_cast<int>(code);
        // The text names what was asked for, then the system's message.
        lastText = nameOrPath + ": " + systemMessage(code);
        return false;
    }
    return true;
}

void DynamicLibrary::release() {
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string DynamicLibrary::loadedPath() const {
    if (handle_ == nullptr) return {};
    // 32768 wide characters is the longest extended path. On failure the call returns 0, so the
    // resize leaves an empty path.
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(static_cast<HMODULE>(handle_), path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return toUtf8(path);
}

int DynamicLibrary::lastErrorCode() { return lastCode; }

std::string DynamicLibrary::lastErrorText() { return lastText; }

// No "lib" prefix here, unlike the POSIX name.
std::string sharedLibraryFileName(std::string_view stem) { return std::string(stem) + ".dll"; }

std::string joinLibraryPath(const std::string& dir, std::string_view sub, const std::string& file) {
    return dir + "\\" + std::string(sub) + "\\" + file;
}

}  // namespace tessaly::device
