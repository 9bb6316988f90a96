// The process-wide runtime list of started HIDSimulator objects and the two
// operations that create and remove its entries. Must never depend on a
// toolkit or the shell.
//
// Threading: user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_refusal.h"
#include "device/hid_simulator.h"

namespace tessaly::device {

using RuntimeList = std::vector<std::shared_ptr<HIDSimulator>>;

// The list itself; it is the lasting owner of its objects.
RuntimeList& runtimeList();

// Creates, initialises and starts a device made from the device entry
// entryKey (0: none). nullopt: appended to the runtime list, its reader
// thread running. Otherwise why not, as codes: refused (status 3 or 4, or
// the driver cannot serve the id as a joystick) or an error was raised (also
// shown in an error box through the device UI link).
std::optional<DeviceRefusal> startRuntimeObject(const settings::DeviceSettings& settings, std::uint64_t entryKey = 0);

// startRuntimeObject as a yes or no: false when refused; failureText, when
// given, receives the device's own text of why (deviceRefusalText).
bool createRuntimeObject(const settings::DeviceSettings& settings, std::wstring* failureText = nullptr,
                         std::uint64_t entryKey = 0);

// What removeRuntimeObject does with the object's virtual joystick, which
// stopping has set to the centre with every key released.
enum class JoystickRelease {
    GiveBack,        // given back to the driver (delete, apply, exit)
    KeepForRestart,  // kept acquired for the object that restarts this device
};

// Stops the object at position and erases it; with GiveBack the object's
// last holder gives its joystick back (at once when that is the list). False
// for a position outside the list (nothing changes).
//
// KeepForRestart is for a device restarted with the same settings (its port
// came back, or a reload): the joystick stays acquired, so on Linux its input
// node stays and games keep it across the restart. The next
// createRuntimeObject of the same entry takes it over when the id is the
// same and gives it back otherwise; one of another entry with that id takes
// it over too; clearRuntimeList gives back whatever is still kept.
bool removeRuntimeObject(int position, JoystickRelease release = JoystickRelease::GiveBack);

// Position of the first object with this JoystickId, -1 when there is none.
int findRuntimeObject(unsigned joystickId);

// Position of the object made from the device entry entryKey (not 0), -1 when
// there is none.
int findRuntimeObjectOfEntry(std::uint64_t entryKey);

// The object made from the device entry entryKey (not 0); nullptr when
// there is none.
std::shared_ptr<HIDSimulator> runtimeObjectOfEntry(std::uint64_t entryKey);

// Stops and erases the object made from the device entry entryKey, as
// removeRuntimeObject does; false when there is none.
bool removeRuntimeObjectOfEntry(std::uint64_t entryKey, JoystickRelease release = JoystickRelease::GiveBack);

// Position of this very object, -1 when it is no longer in the list.
int findRuntimeObject(const HIDSimulator& object);

// Program exit: stops every object in list order (each joystick centred,
// keys released), then empties the list (which gives their vJoy devices
// back) and gives back those kept for a restart.
void clearRuntimeList();

}  // namespace tessaly::device
