// Where the vJoy interface library is looked for, as a function of the places
// this machine offers, so the order can be checked without the machine. The
// places themselves come from vjoy_places_<platform>.cpp.
// Must never depend on the window, the settings file or HIDSimulator.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The folders that may hold the library; each absent when the machine has
// none (empty counts as absent).
struct VJoyLibraryPlaces {
    std::optional<std::string> programFolder;    // the folder of the running program
    std::optional<std::string> installerFolder;  // the x64 DLL folder recorded by vJoy's installer
    std::optional<std::string> sdkFolder;        // VJOY_SDK_DIR
};

// One place to try: a path (or a bare file name: the system's search path)
// and how the log and the warning name it.
struct VJoyLibraryCandidate {
    std::string path;
    std::wstring place;
    // The kind of place in English, for a report anyone can read.
    const char* kind = "";
};

// In this order: beside the program, the installer's folder, VJOY_SDK_DIR's
// x86 then x64 sub-folder, then the bare name through the search path.
// fileName is the platform's file name of the library.
std::vector<VJoyLibraryCandidate> vjoyLibraryCandidates(const VJoyLibraryPlaces& places, const std::string& fileName);

// The places of this machine (vjoy_places_<platform>.cpp).
VJoyLibraryPlaces systemVJoyLibraryPlaces();
