// The fake vJoy interface library for tests: records every call to a log
// file and answers as scripted by environment variables (see fake_vjoy.h).
// Must never depend on the device runtime; it shares only the interface.
#include "tests/fakes/fake_vjoy.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "device/vjoy_abi.h"

#define FAKE_EXPORT __attribute__((visibility("default")))

// Windows' C library has no close-on-exec flag here and opens files in text
// mode unless told otherwise; elsewhere these flags do not exist.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

using namespace tessaly::device;

namespace {

std::mutex stateMutex;
std::array<bool, 17> ownedHere{};  // guarded by stateMutex; index = id
FakeVJoyUpdateHook updateHook = nullptr;
void* updateContext = nullptr;

// A scripted value: the script file first, then the environment, then the default.
long setting(const std::string& name, long fallback) {
    if (const char* script = std::getenv("FAKE_VJOY_SCRIPT")) {
        std::ifstream in(script);
        std::string line;
        long found = 0;
        bool have = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto eq = line.find('=');
            if (eq == std::string::npos || line.substr(0, eq) != name) continue;
            found = std::strtol(line.c_str() + eq + 1, nullptr, 0);
            have = true;
        }
        if (have) return found;
    }
    if (const char* value = std::getenv(name.c_str())) return std::strtol(value, nullptr, 0);
    return fallback;
}

// Appends the line that `describe` makes to the log, and makes it only when
// a log is asked for: without one, the hot calls (UpdateVJD) cost no text.
template <typename Describe>
void record(Describe describe) {
    const char* path = std::getenv("FAKE_VJOY_LOG");
    if (path == nullptr || *path == '\0') return;
    const std::string line = describe();
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_BINARY, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    // One write per line: concurrent writers never interleave within a line.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string answer(int value) { return " -> " + std::to_string(value); }

bool ownedByUs(unsigned id) { return id < ownedHere.size() && ownedHere[id]; }

}  // namespace

extern "C" {

FAKE_EXPORT int vJoyEnabled(void) {
    const int result = static_cast<int>(setting("FAKE_VJOY_ENABLED", 1));
    record([&] { return "vJoyEnabled" + answer(result); });
    return result;
}

FAKE_EXPORT int DriverMatch(unsigned short* libraryVersion, unsigned short* driverVersion) {
    if (libraryVersion != nullptr) *libraryVersion = 0x0219;
    if (driverVersion != nullptr) *driverVersion = 0x0219;
    const int result = static_cast<int>(setting("FAKE_VJOY_DRIVER_MATCH", 1));
    record([&] { return "DriverMatch" + answer(result); });
    return result;
}

FAKE_EXPORT int GetVJDStatus(unsigned int id) {
    int result;
    {
        std::lock_guard lock(stateMutex);
        if (ownedByUs(id)) {
            result = VJOY_OWNED_HERE;
        } else {
            const long fallback = (id >= 1 && id <= 16) ? setting("FAKE_VJOY_STATUS", VJOY_FREE) : VJOY_MISSING;
            result = static_cast<int>(setting("FAKE_VJOY_STATUS_" + std::to_string(id), fallback));
        }
    }
    record([&] { return "GetVJDStatus " + std::to_string(id) + answer(result); });
    return result;
}

FAKE_EXPORT int AcquireVJD(unsigned int id) {
    const int result = static_cast<int>(setting("FAKE_VJOY_ACQUIRE", 1));
    if (result != 0 && id < ownedHere.size()) {
        std::lock_guard lock(stateMutex);
        ownedHere[id] = true;
    }
    record([&] { return "AcquireVJD " + std::to_string(id) + answer(result); });
    return result;
}

FAKE_EXPORT void RelinquishVJD(unsigned int id) {
    if (id < ownedHere.size()) {
        std::lock_guard lock(stateMutex);
        ownedHere[id] = false;
    }
    record([&] { return "RelinquishVJD " + std::to_string(id); });
}

FAKE_EXPORT int ResetVJD(unsigned int id) {
    record([&] { return "ResetVJD " + std::to_string(id) + answer(1); });
    return 1;
}

FAKE_EXPORT int GetVJDAxisExist(unsigned int id, unsigned int usage) {
    const int result = static_cast<int>(setting("FAKE_VJOY_AXES", 1));
    record([&] { return "GetVJDAxisExist " + std::to_string(id) + " " + std::to_string(usage) + answer(result); });
    return result;
}

FAKE_EXPORT int GetVJDButtonNumber(unsigned int id) {
    const int result = static_cast<int>(setting("FAKE_VJOY_BUTTONS", 8));
    record([&] { return "GetVJDButtonNumber " + std::to_string(id) + answer(result); });
    return result;
}

FAKE_EXPORT int UpdateVJD(unsigned int id, void* data) {
    VJoyPositionReport report{};
    if (data != nullptr) std::memcpy(&report, data, sizeof report);
    record([&] {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%02x", static_cast<unsigned>(report.buttons));
        return "UpdateVJD " + std::to_string(id) + " device=" + std::to_string(report.deviceId) +
               " x=" + std::to_string(report.axisX) + " y=" + std::to_string(report.axisY) + " buttons=" + mask +
               answer(1);
    });
    FakeVJoyUpdateHook hook;
    void* context;
    {
        std::lock_guard lock(stateMutex);
        hook = updateHook;
        context = updateContext;
    }
    if (hook != nullptr) hook(context, id, report.axisX, report.axisY, report.buttons);
    return 1;
}

FAKE_EXPORT void FakeVJoySetUpdateHook(FakeVJoyUpdateHook hook, void* context) {
    std::lock_guard lock(stateMutex);
    updateHook = hook;
    updateContext = context;
}

FAKE_EXPORT void FakeVJoyReset(void) {
    std::lock_guard lock(stateMutex);
    ownedHere.fill(false);
}

}  // extern "C"
