// Run-time binding of the vJoy interface library: one code path for every
// platform (the file name and the loader come from dynlib_<platform>.cpp).
// Must never depend on the window, the settings file or HIDSimulator.
#include "device/vjoy_binding.h"

#include <atomic>
#include <string>
#include <vector>

#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/dynlib.h"
#include "device/vjoy_abi.h"
#include "device/vjoy_search.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

// One pointer per export, typed from the vjoy_abi.h prototypes, so a signature that differs there
// fails to compile rather than miscalling.
struct FunctionTable {
    decltype(&::vJoyEnabled) vJoyEnabled = nullptr;
    decltype(&::DriverMatch) DriverMatch = nullptr;
    decltype(&::GetVJDStatus) GetVJDStatus = nullptr;
    decltype(&::AcquireVJD) AcquireVJD = nullptr;
    decltype(&::RelinquishVJD) RelinquishVJD = nullptr;
    decltype(&::ResetVJD) ResetVJD = nullptr;
    decltype(&::GetVJDAxisExist) GetVJDAxisExist = nullptr;
    decltype(&::GetVJDButtonNumber) GetVJDButtonNumber = nullptr;
    decltype(&::UpdateVJD) UpdateVJD = nullptr;
};

// Written by load and release on the user-interface thread; the table is
// published with release order so reader threads see it whole.
DynamicLibrary& library() {
    static auto* lib = new DynamicLibrary;  // never destroyed: no unload behind a late caller at exit
    return *lib;
}
// Filled only by tryLoad before table is pointed at it; callers reach it only through table.
FunctionTable loadedTable;
std::atomic<const FunctionTable*> table{nullptr};

// The acquire load pairs with the release store in tryLoad, so a thread that sees a non-null
// pointer also sees all nine fields written.
const FunctionTable* current() { return table.load(std::memory_order_acquire); }

template <typename Function>
bool bind(const DynamicLibrary& lib, const char* name, Function& target) {
    // Casts the looked-up address to the typed pointer; a missing name leaves it null and logs a
    // debug line.
    target = reinterpret_cast<Function>(lib.symbol(name));
    if (target == nullptr) writeDebugLine(L"vJoy interface library lacks " + fromUtf8(name));
    return target != nullptr;
}

bool bindAll(const DynamicLibrary& lib, FunctionTable& t) {
    // Each bind runs before "&& ok", so every missing export is logged, not just the first.
    bool ok = bind(lib, "vJoyEnabled", t.vJoyEnabled);
    ok = bind(lib, "DriverMatch", t.DriverMatch) && ok;
    ok = bind(lib, "GetVJDStatus", t.GetVJDStatus) && ok;
    ok = bind(lib, "AcquireVJD", t.AcquireVJD) && ok;
    ok = bind(lib, "RelinquishVJD", t.RelinquishVJD) && ok;
    ok = bind(lib, "ResetVJD", t.ResetVJD) && ok;
    ok = bind(lib, "GetVJDAxisExist", t.GetVJDAxisExist) && ok;
    ok = bind(lib, "GetVJDButtonNumber", t.GetVJDButtonNumber) && ok;
    ok = bind(lib, "UpdateVJD", t.UpdateVJD) && ok;
    return ok;
}

// Loads one candidate and binds all nine functions; false leaves nothing loaded.
bool tryLoad(const std::string& nameOrPath, int& errorCode) {
    DynamicLibrary& lib = library();
    if (!lib.load(nameOrPath)) {
        errorCode = DynamicLibrary::lastErrorCode();
        writeDebugLine(fromUtf8(DynamicLibrary::lastErrorText()));
        return false;
    }
    // Binding into a local table means a partial failure never touches loadedTable or table.
    FunctionTable candidate;
    if (!bindAll(lib, candidate)) {
        lib.release();
        // errorCode 0 marks a library that loaded but lacked exports, apart from a loader error.
        errorCode = 0;
        return false;
    }
    // The copy must finish before the release store publishes it; the other order could let a
    // reader see half-written pointers.
    loadedTable = candidate;
    table.store(&loadedTable, std::memory_order_release);
    return true;
}

std::vector<VJoyLoadAttempt>& attempts() {
    static std::vector<VJoyLoadAttempt> list;
    return list;
}

void noteAttempt(const VJoyLibraryCandidate& candidate, bool loaded, int errorCode) {
    attempts().push_back({candidate.place, candidate.kind, candidate.path, loaded, errorCode,
                          loaded ? std::string() : DynamicLibrary::lastErrorText()});
}

// A failed load was reported (console line and box); reset by a release.
std::atomic<bool> failureReported{false};

}  // namespace

bool isVJoyLibraryLoaded() { return current() != nullptr; }

namespace {

// Tries every place in order until one loads; each attempt is kept.
const VJoyLibraryCandidate* loadFirst(const std::vector<VJoyLibraryCandidate>& candidates, int& errorCode) {
    // Keeps only the latest search; errorCode ends as the code of the last failed candidate.
    attempts().clear();
    for (const VJoyLibraryCandidate& candidate : candidates) {
        const bool loaded = tryLoad(candidate.path, errorCode);
        noteAttempt(candidate, loaded, errorCode);
        if (loaded) return &candidate;
    }
    return nullptr;
}

std::vector<VJoyLibraryCandidate> systemCandidates() {
    return vjoyLibraryCandidates(systemVJoyLibraryPlaces(), sharedLibraryFileName("vJoyInterface"));
}

}  // namespace

bool probeVJoyLibrary() {
    // Returning early leaves the attempts of the earlier search in place.
    if (isVJoyLibraryLoaded()) return true;
    int errorCode = 0;
    return loadFirst(systemCandidates(), errorCode) != nullptr;
}

bool loadVJoyLibrary() {
    if (isVJoyLibraryLoaded()) return true;

    const std::vector<VJoyLibraryCandidate> candidates = systemCandidates();
    int errorCode = 0;
    const VJoyLibraryCandidate* found = loadFirst(candidates, errorCode);
    if (found == nullptr) {
        // Said once: every device start asks again, and in simulation mode
        // each would repeat the warning.
        if (failureReported.exchange(true)) return false;
        DeviceNotice notice{DeviceNoticeKind::VJoyLibraryMissing, {}, {}};
        std::wstring tried;
        for (const VJoyLibraryCandidate& candidate : candidates) {
            // The console line gets each place name, while the notice gets the candidates'
            // locations as values.
            tried += L"\n" + candidate.place;
            notice.placesTried.push_back(candidate.location);
        }
        writeConsoleText(L"无法加载vJoyInterface.dll，错误代码: " + std::to_wstring(errorCode) + L"\n已尝试:" + tried +
                         L"\n");
        showDeviceNotice(notice);
        return false;
    }
    writeDebugLine(L"vJoyInterface.dll: " + found->place);
    writeConsoleText(L"成功加载vJoyInterface.dll\n");
    return true;
}

const std::vector<VJoyLoadAttempt>& vjoyLoadAttempts() { return attempts(); }

std::string loadedVJoyLibraryPath() { return isVJoyLibraryLoaded() ? library().loadedPath() : std::string(); }

void releaseVJoyLibrary() {
    // The table is set to null before the library is unloaded, so the wrappers answer as a missing
    // driver instead of calling into unloaded code.
    failureReported = false;
    table.store(nullptr, std::memory_order_release);
    library().release();
}

namespace vjoy {

// Each wrapper loads the pointer once, so the null test and the call use the same table.
int vJoyEnabled() {
    const FunctionTable* t = current();
    return t != nullptr ? t->vJoyEnabled() : 0;
}

int DriverMatch(unsigned short* libraryVersion, unsigned short* driverVersion) {
    const FunctionTable* t = current();
    return t != nullptr ? t->DriverMatch(libraryVersion, driverVersion) : 0;
}

int GetVJDStatus(unsigned int id) {
    const FunctionTable* t = current();
    // VJOY_MISSING (3) when not loaded, which vjoy_check reads as a missing device.
    return t != nullptr ? t->GetVJDStatus(id) : VJOY_MISSING;
}

int AcquireVJD(unsigned int id) {
    const FunctionTable* t = current();
    return t != nullptr ? t->AcquireVJD(id) : 0;
}

void RelinquishVJD(unsigned int id) {
    if (const FunctionTable* t = current()) t->RelinquishVJD(id);
}

int ResetVJD(unsigned int id) {
    const FunctionTable* t = current();
    return t != nullptr ? t->ResetVJD(id) : 0;
}

int GetVJDAxisExist(unsigned int id, unsigned int usage) {
    const FunctionTable* t = current();
    return t != nullptr ? t->GetVJDAxisExist(id, usage) : 0;
}

int GetVJDButtonNumber(unsigned int id) {
    const FunctionTable* t = current();
    return t != nullptr ? t->GetVJDButtonNumber(id) : 0;
}

int UpdateVJD(unsigned int id, void* report) {
    const FunctionTable* t = current();
    return t != nullptr ? t->UpdateVJD(id, report) : 0;
}

}  // namespace vjoy

}  // namespace tessaly::device
