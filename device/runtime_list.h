// The process-wide runtime list of started HIDSimulator objects and the two
// operations that create and remove its entries. Must never depend on a
// toolkit or the shell.
//
// Threading: user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_simulator.h"

using RuntimeList = std::vector<std::shared_ptr<HIDSimulator>>;

// The list itself; it is the lasting owner of its objects.
RuntimeList& runtimeList();

// Creates, initialises and starts a device made from the device entry
// entryKey (0: none). True: appended to the runtime list, its reader thread
// running. False: refused (status 3 or 4) or an error was raised;
// failureText, when given, receives the reason to show.
bool createRuntimeObject(const DeviceSettings& settings, std::wstring* failureText = nullptr,
                         std::uint64_t entryKey = 0);

// Stops the object at position and erases it. False for a position outside
// the list (nothing changes).
bool removeRuntimeObject(int position);

// Position of the first object with this JoystickId, -1 when there is none.
int findRuntimeObject(unsigned joystickId);

// Position of the object made from the device entry entryKey (not 0), -1 when
// there is none.
int findRuntimeObjectOfEntry(std::uint64_t entryKey);

// Position of this very object, -1 when it is no longer in the list.
int findRuntimeObject(const HIDSimulator& object);

// Program exit: stops every object in list order, then empties the list
// (which gives their vJoy devices back).
void clearRuntimeList();
