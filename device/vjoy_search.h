// Where the vJoy interface library is looked for, as a function of the places
// this machine offers, so the order can be checked without the machine. The
// places themselves come from vjoy_places_<platform>.cpp.
// Must never depend on the window, the settings file or HIDSimulator.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaly::device {

// The folders that may hold the library; each absent when the machine has
// none (empty counts as absent).
struct VJoyLibraryPlaces {
    std::optional<std::string> programFolder;    // the folder of the running program
    std::optional<std::string> installerFolder;  // the x64 DLL folder recorded by vJoy's installer
    std::optional<std::string> sdkFolder;        // VJOY_SDK_DIR
};

// The kinds of place, in the order they are tried.
enum class VJoyPlaceKind {
    ProgramFolder,    // beside the program: the folder
    InstallerFolder,  // vJoy's installer folder: the folder
    SdkFolder,        // under VJOY_SDK_DIR: the path tried
    SearchPath,       // the system's search path: nothing more
};

// A place tried, as values: its kind and the folder or path it names.
struct VJoyLibraryPlace {
    VJoyPlaceKind kind = VJoyPlaceKind::SearchPath;
    std::wstring where;  // empty for the search path

    friend bool operator==(const VJoyLibraryPlace&, const VJoyLibraryPlace&) = default;
};

// The device's own (Chinese) name of a place, for its console and log lines.
std::wstring vjoyPlaceText(const VJoyLibraryPlace& place);

// One place to try: a path (or a bare file name: the system's search path)
// and how the log names it.
struct VJoyLibraryCandidate {
    std::string path;
    VJoyLibraryPlace location;
    std::wstring place;  // vjoyPlaceText(location)
    // The kind of place in English, for a report anyone can read.
    const char* kind = "";
};

// In this order: beside the program, the installer's folder, VJOY_SDK_DIR's
// x86 then x64 sub-folder, then the bare name through the search path.
// fileName is the platform's file name of the library.
std::vector<VJoyLibraryCandidate> vjoyLibraryCandidates(const VJoyLibraryPlaces& places, const std::string& fileName);

// The places of this machine (vjoy_places_<platform>.cpp).
VJoyLibraryPlaces systemVJoyLibraryPlaces();

// One place the last load tried, and what came of it (UI thread).
struct VJoyLoadAttempt {
    std::wstring place;  // as the warning names it
    std::string kind;    // the kind of place, in English
    std::string path;    // what was handed to the loader
    bool loaded = false;
    int errorCode = 0;      // the loader's code; 0 with loaded false: a function was missing
    std::string errorText;  // the loader's text
};

}  // namespace tessaly::device
