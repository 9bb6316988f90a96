// Loading a shared library and looking up its functions; one file per
// platform (dynlib_posix.cpp, dynlib_win32.cpp). Must never depend on
// what the library is for.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tessaly::device {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { release(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // A bare file name goes through the system's normal search; a path is
    // loaded as it is. False: nothing loaded, see lastError().
    bool load(const std::string& nameOrPath);
    void release();
    // Address of an exported symbol, nullptr when absent or not loaded.
    void* symbol(const char* name) const;
    // The file the system loaded, as it resolved the name (empty when not
    // loaded or not known).
    std::string loadedPath() const;

    // The system's code and text of the last failed load on this thread.
    static int lastErrorCode();
    static std::string lastErrorText();

private:
    void* handle_ = nullptr;
};

// The platform's file name of a library called stem (POSIX: lib<stem>.so).
std::string sharedLibraryFileName(std::string_view stem);
// dir + separator + sub + separator + file.
std::string joinLibraryPath(const std::string& dir, std::string_view sub, const std::string& file);

}  // namespace tessaly::device
