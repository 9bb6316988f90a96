// Our Linux vJoy interface library (libvJoyInterface.so): the nine vJoy
// functions on top of uinput through libevdev. Ids 1 to 16 exist, each a
// joystick with X, Y and six buttons; ownership of an id holds across
// processes through a lock file; the input device lives while the id is
// acquired. Must never depend on the device runtime beyond its interface.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "device/vjoy_abi.h"
#include "device/vjoy_uinput/id_ownership.h"
#include "device/vjoy_uinput/joystick_description.h"
#include "device/vjoy_uinput/report_events.h"

// This marks the vJoy entry points as visible in the shared library's symbol table.
#define VJOY_EXPORT __attribute__((visibility("default")))

// The short program name provided by glibc; it becomes the device name's prefix.
extern "C" char* program_invocation_short_name;

namespace tessaly::device {

namespace {

// The same number is reported for library and driver, so DriverMatch always answers 1.
constexpr unsigned short interfaceVersion = 0x0100;

// An id counts as owned only while the uinput device exists. The lock is taken in AcquireVJD
// before the device is created. destroy removes the device and frees the description before it
// releases the lock, so another process can take the id only after this device is gone.
struct OwnedDevice {
    IdLock lock;
    libevdev* description = nullptr;
    libevdev_uinput* device = nullptr;

    void destroy() {
        if (device != nullptr) libevdev_uinput_destroy(device);
        if (description != nullptr) libevdev_free(description);
        device = nullptr;
        description = nullptr;
        lock.release();
    }
    bool owned() const { return device != nullptr; }
};

// The array is indexed by the id itself, so it has one slot more than the last id. On static
// destruction, the destructor tears down every device still held.
struct Devices {
    std::mutex mutex;
    std::array<OwnedDevice, VJOY_LAST_ID + 1> byId;  // index = id; guarded by mutex
    ~Devices() {
        for (auto& entry : byId) entry.destroy();
    }
};

Devices& devices() {
    static Devices all;
    return all;
}

bool validId(unsigned id) { return isVJoyIdInRange(id); }

// /dev/uinput is opened and closed on every call as a probe. The atomic exchange lets only the
// first failing caller in the process print the message, even across threads.
bool uinputWritable() {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        // Every device then fails as an invalid ID; name the cause once.
        static std::atomic<bool> told{false};
        const int error = errno;
        if (!told.exchange(true))
            std::fprintf(stderr,
                         "vJoyInterface: /dev/uinput 无法写入 (%s)，虚拟摇杆驱动不可用。"
                         "请按 README 中 \"The virtual joystick on Linux\" 一节的步骤设置。\n",
                         std::strerror(error));
        return false;
    }
    ::close(fd);
    return true;
}

// Events go out one at a time. The first one uinput refuses makes the result false, and the events
// before it stay written.
bool writeEvents(libevdev_uinput* device, const VJoyPositionReport& report) {
    for (const UinputEvent& event : eventsForReport(report)) {
        if (libevdev_uinput_write_event(device, event.type, event.code, event.value) != 0) return false;
    }
    return true;
}

// On failure the description is freed here and the entry is left untouched, so the caller's
// destroy only releases the lock. In managed mode, libevdev opens /dev/uinput itself.
bool createDevice(unsigned id, OwnedDevice& entry) {
    libevdev* description =
        describeJoystick(program_invocation_short_name != nullptr ? program_invocation_short_name : "", id);
    if (description == nullptr) return false;
    libevdev_uinput* device = nullptr;
    if (libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &device) != 0) {
        libevdev_free(description);
        return false;
    }
    entry.description = description;
    entry.device = device;
    return true;
}

// Value-initialisation leaves every button at 0. Both axes are set to 16384, the middle of 0 to
// 32768.
VJoyPositionReport centred(unsigned id) {
    VJoyPositionReport report{};
    report.deviceId = static_cast<std::uint8_t>(id);
    report.axisX = UINPUT_AXIS_CENTRE;
    report.axisY = UINPUT_AXIS_CENTRE;
    return report;
}

}  // namespace

extern "C" {

// This answers 1 only when /dev/uinput can be opened for writing at the time of the call.
VJOY_EXPORT int vJoyEnabled(void) { return uinputWritable() ? 1 : 0; }

VJOY_EXPORT int DriverMatch(unsigned short* libraryVersion, unsigned short* driverVersion) {
    if (libraryVersion != nullptr) *libraryVersion = interfaceVersion;
    if (driverVersion != nullptr) *driverVersion = interfaceVersion;
    return 1;
}

// The table of this process is checked first, because probeId on an id held here would fail its
// flock and read as owned elsewhere. When /dev/uinput cannot be written, any id reads as missing.
// An Unknown probe returns 4.
VJOY_EXPORT int GetVJDStatus(unsigned int id) {
    if (!validId(id)) return VJOY_MISSING;
    Devices& all = devices();
    {
        std::lock_guard lock(all.mutex);
        if (all.byId[id].owned()) return VJOY_OWNED_HERE;
    }
    if (!uinputWritable()) return VJOY_MISSING;
    switch (probeId(id)) {
    case IdOwnership::Free:
        return VJOY_FREE;
    case IdOwnership::OwnedElsewhere:
        return VJOY_OWNED_ELSEWHERE;
    case IdOwnership::Unknown:
        break;
    }
    return 4;  // unknown: the caller tries to acquire
}

// Acquiring an id already owned here returns 1 again. The lock file is taken before the device is
// created, so two processes cannot both create one for the same id. A failed creation releases the
// lock through destroy.
VJOY_EXPORT int AcquireVJD(unsigned int id) {
    if (!validId(id)) return 0;
    Devices& all = devices();
    std::lock_guard lock(all.mutex);
    OwnedDevice& entry = all.byId[id];
    if (entry.owned()) return 1;
    if (!uinputWritable()) return 0;
    if (!entry.lock.acquire(id)) return 0;
    if (!createDevice(id, entry)) {
        entry.destroy();
        return 0;
    }
    return 1;
}

// Relinquishing an id that is not owned does nothing, since destroy on an empty entry only finds
// null pointers and no descriptor.
VJOY_EXPORT void RelinquishVJD(unsigned int id) {
    if (!validId(id)) return;
    Devices& all = devices();
    std::lock_guard lock(all.mutex);
    all.byId[id].destroy();
}

// This sends the centred report (axes 16384, no buttons). It returns 0 when the id is not acquired
// here or any event fails.
VJOY_EXPORT int ResetVJD(unsigned int id) {
    if (!validId(id)) return 0;
    Devices& all = devices();
    std::lock_guard lock(all.mutex);
    OwnedDevice& entry = all.byId[id];
    return entry.owned() && writeEvents(entry.device, centred(id)) ? 1 : 0;
}

// Axes and buttons depend only on the id being in range, not on ownership. Only the X and Y usages
// answer 1.
VJOY_EXPORT int GetVJDAxisExist(unsigned int id, unsigned int usage) {
    return validId(id) && (usage == VJOY_USAGE_X || usage == VJOY_USAGE_Y) ? 1 : 0;
}

VJOY_EXPORT int GetVJDButtonNumber(unsigned int id) { return validId(id) ? UINPUT_BUTTONS : 0; }

// The id argument picks the device, and the report's own deviceId is not consulted. The caller's
// buffer must hold a whole VJoyPositionReport.
VJOY_EXPORT int UpdateVJD(unsigned int id, void* data) {
    if (!validId(id) || data == nullptr) return 0;
    const auto& report = *static_cast<const VJoyPositionReport*>(data);
    Devices& all = devices();
    std::lock_guard lock(all.mutex);
    OwnedDevice& entry = all.byId[id];
    return entry.owned() && writeEvents(entry.device, report) ? 1 : 0;
}

}  // extern "C"

}  // namespace tessaly::device
