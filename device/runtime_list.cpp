// The process-wide runtime list and the creation and removal of its objects.
// Must never depend on a toolkit or the shell.
#include "device/runtime_list.h"

#include <algorithm>
#include <exception>

#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/vjoy_binding.h"
#include "device/vjoy_check.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

// A joystick kept acquired between the removal of a device's object and the
// creation of the one that restarts it.
struct KeptJoystick {
    unsigned joystickId;
    std::uint64_t entryKey;
};

std::vector<KeptJoystick>& keptJoysticks() {
    static auto* kept = new std::vector<KeptJoystick>;
    return *kept;
}

bool anyObjectDrives(unsigned joystickId) { return findRuntimeObject(joystickId) >= 0; }

// Gives a kept joystick back, unless a running object drives it by now.
void giveBack(unsigned joystickId) {
    if (anyObjectDrives(joystickId) || !isVJoyLibraryLoaded() || vjoy::vJoyEnabled() == 0) return;
    if (vjoy::GetVJDStatus(joystickId) == VJOY_OWNED_HERE) vjoy::RelinquishVJD(joystickId);
}

// Before a device of entryKey starts on joystickId: true when it takes over a
// kept joystick of that id; a joystick its entry kept under another id is
// given back.
bool takeKeptJoystick(std::uint64_t entryKey, unsigned joystickId) {
    std::vector<KeptJoystick>& kept = keptJoysticks();
    bool taken = false;
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->joystickId == joystickId) {
            taken = true;
            it = kept.erase(it);
        } else if (entryKey != 0 && it->entryKey == entryKey) {
            const unsigned other = it->joystickId;
            it = kept.erase(it);
            giveBack(other);
        } else {
            ++it;
        }
    }
    return taken;
}

}  // namespace

RuntimeList& runtimeList() {
    // Never destroyed: the shell empties it at exit, while the vJoy library
    // and the window still exist.
    static auto* list = new RuntimeList;
    return *list;
}

namespace {

// initialize and the driver's self-check; nullopt when the object may run.
std::optional<DeviceRefusal> refusalOf(HIDSimulator& object) {
    if (!object.initialize()) return refusalByStatus(object.status());
    // An id the driver cannot serve as a joystick (without X, Y or six
    // buttons) fails here with the cause and the fix, not at the first
    // report. A missing id still starts: it is taken once it appears.
    if (object.status() != DeviceStatus::Incomplete) return std::nullopt;
    const VJoyDeviceCheck check = checkVJoyDevice(object.JoystickId);
    if (check == VJoyDeviceCheck::Ready) return std::nullopt;
    const DeviceRefusal refusal = refusalByCheck(check, object.JoystickId);
    writeDebugLine(L"设备 '" + object.Name + L"': " + deviceRefusalText(refusal));
    return refusal;
}

}  // namespace

std::optional<DeviceRefusal> startRuntimeObject(const settings::DeviceSettings& settings, std::uint64_t entryKey) {
    RuntimeList& list = runtimeList();
    std::shared_ptr<HIDSimulator> object;
    const bool takenOver = takeKeptJoystick(entryKey, settings.JoystickId);
    // A kept joystick that no new object ends up driving is given back.
    const auto giveBackUnused = [&] {
        if (takenOver) giveBack(settings.JoystickId);
    };
    try {
        object = std::make_shared<HIDSimulator>(settings, entryKey);
        loadVJoyLibrary();
        if (std::optional<DeviceRefusal> refusal = refusalOf(*object)) {
            if (refusal->cause == RefusalCause::Status) giveBackUnused();
            return refusal;
        }
        list.push_back(object);
        object->start();  // after the object is in the list
        return std::nullopt;
    } catch (const std::exception& error) {
        // A failed start leaves no half-started object behind in the list.
        if (object) {
            const auto it = std::find(list.begin(), list.end(), object);
            if (it != list.end()) list.erase(it);
        }
        const DeviceRefusal refusal = refusalByError(fromUtf8(error.what()));
        object.reset();
        giveBackUnused();
        showDeviceNotice(DeviceNotice{DeviceNoticeKind::CreationError, refusal.description, {}});
        return refusal;
    }
}

bool createRuntimeObject(const settings::DeviceSettings& settings, std::wstring* failureText, std::uint64_t entryKey) {
    const std::optional<DeviceRefusal> refusal = startRuntimeObject(settings, entryKey);
    if (refusal && failureText != nullptr) *failureText = deviceRefusalText(*refusal);
    return !refusal;
}

bool removeRuntimeObject(int position, JoystickRelease release) {
    RuntimeList& list = runtimeList();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return false;
    const std::shared_ptr<HIDSimulator> object = list[static_cast<std::size_t>(position)];
    object->stop();
    // GiveBack: the last holder of the object gives the joystick back.
    if (release == JoystickRelease::KeepForRestart) {
        object->releaseJoystick(true);
        if (object->isVJoyReady()) keptJoysticks().push_back({object->JoystickId, object->entryKey()});
    }
    list.erase(list.begin() + position);
    return true;
}

int findRuntimeObject(unsigned joystickId) {
    const RuntimeList& list = runtimeList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->JoystickId == joystickId) return static_cast<int>(i);
    }
    return -1;
}

int findRuntimeObjectOfEntry(std::uint64_t entryKey) {
    if (entryKey == 0) return -1;
    const RuntimeList& list = runtimeList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->entryKey() == entryKey) return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<HIDSimulator> runtimeObjectOfEntry(std::uint64_t entryKey) {
    const int position = findRuntimeObjectOfEntry(entryKey);
    return position < 0 ? nullptr : runtimeList()[static_cast<std::size_t>(position)];
}

bool removeRuntimeObjectOfEntry(std::uint64_t entryKey, JoystickRelease release) {
    return removeRuntimeObject(findRuntimeObjectOfEntry(entryKey), release);
}

int findRuntimeObject(const HIDSimulator& object) {
    const RuntimeList& list = runtimeList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &object) return static_cast<int>(i);
    }
    return -1;
}

void clearRuntimeList() {
    RuntimeList& list = runtimeList();
    for (const auto& object : list) object->stop();  // every joystick centred before any is given back
    list.clear();
    std::vector<KeptJoystick> kept;
    kept.swap(keptJoysticks());
    for (const KeptJoystick& joystick : kept) giveBack(joystick.joystickId);
}

}  // namespace tessaly::device
