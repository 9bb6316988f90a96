// Run-time binding of the virtual-joystick interface library: locating and
// loading it, releasing it at exit, and the nine calls. While the library is
// not loaded every call answers as a missing driver would, so callers need
// not test first. Must never depend on the window, the settings or
// HIDSimulator.
//
// Threading: load and release run on the user-interface thread only, never
// while a reader thread runs; the nine calls may run on any thread while the
// library stays loaded.
#pragma once

#include <string>
#include <vector>

#include "device/vjoy_search.h"

namespace tessaly::device {

// Loads the library once, trying in this order (vjoy_search.h): beside the
// program, the folder vJoy's installer records, $VJOY_SDK_DIR/x86 and
// $VJOY_SDK_DIR/x64, then the bare name through the system's normal search
// (on Linux LD_LIBRARY_PATH and the program's own folder via RUNPATH). On
// failure writes the error line and the places tried to standard output,
// tells the user through the device UI link (the places tried as values)
// and returns false (simulation mode). True when loaded, also when it
// already was.
bool loadVJoyLibrary();  // a failure is reported once until releaseVJoyLibrary

// The same search without a word to the user (no console line, no box):
// for a report that only looks. True when loaded.
bool probeVJoyLibrary();

// True while the library is loaded and all nine functions were found.
bool isVJoyLibraryLoaded();

// The places tried by the last load that looked (empty before any).
const std::vector<VJoyLoadAttempt>& vjoyLoadAttempts();
// The file the loaded library came from, as the system resolved it (empty
// when not loaded).
std::string loadedVJoyLibraryPath();

// Unloads the library (program exit). Every call answers as a missing driver
// afterwards; a later loadVJoyLibrary loads it again.
void releaseVJoyLibrary();

// The nine calls. Not loaded: vJoyEnabled 0, DriverMatch 0, GetVJDStatus 3
// (missing), AcquireVJD 0, RelinquishVJD nothing, ResetVJD 0,
// GetVJDAxisExist 0, GetVJDButtonNumber 0, UpdateVJD 0.
namespace vjoy {
int vJoyEnabled();
int DriverMatch(unsigned short* libraryVersion, unsigned short* driverVersion);
int GetVJDStatus(unsigned int id);
int AcquireVJD(unsigned int id);
void RelinquishVJD(unsigned int id);
int ResetVJD(unsigned int id);
int GetVJDAxisExist(unsigned int id, unsigned int usage);
int GetVJDButtonNumber(unsigned int id);
int UpdateVJD(unsigned int id, void* report);
}  // namespace vjoy

}  // namespace tessaly::device
