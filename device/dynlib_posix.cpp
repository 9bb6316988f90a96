// POSIX shared libraries through dlopen/dlsym.
// Must never depend on what the library is for.
#include "device/dynlib.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessaly::device {

namespace {
thread_local int lastCode = 0;
thread_local std::string lastText;

// The error number a dlopen message ends with ("...: No such file or
// directory"); ENOEXEC for a file that is there but is no usable library.
int codeFromText(const std::string& text) {
    for (const int code : {ENOENT, EACCES, ENOTDIR, ELOOP, ENOMEM, EMFILE, ENAMETOOLONG}) {
        if (text.find(std::strerror(code)) != std::string::npos) return code;
    }
    return ENOEXEC;
}
}  // namespace

bool DynamicLibrary::load(const std::string& nameOrPath) {
    release();
    errno = 0;
    handle_ = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlopen keeps no error code of its own; errno holds the failed
        // open's when it was set, otherwise the text names the cause.
        const int error = errno;
        const char* text = ::dlerror();
        lastText = text != nullptr ? text : "";
        lastCode = error != 0 ? error : codeFromText(lastText);
        return false;
    }
    return true;
}

void DynamicLibrary::release() {
    if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

std::string DynamicLibrary::loadedPath() const {
    link_map* map = nullptr;
    if (handle_ == nullptr || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    return map->l_name != nullptr ? map->l_name : "";
}

int DynamicLibrary::lastErrorCode() { return lastCode; }

std::string DynamicLibrary::lastErrorText() { return lastText; }

std::string sharedLibraryFileName(std::string_view stem) { return "lib" + std::string(stem) + ".so"; }

std::string joinLibraryPath(const std::string& dir, std::string_view sub, const std::string& file) {
    return dir + "/" + std::string(sub) + "/" + file;
}

}  // namespace tessaly::device
