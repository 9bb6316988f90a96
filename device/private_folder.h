// A per-user folder closed to others, for lock files and local sockets, when
// the user's runtime folder ($XDG_RUNTIME_DIR) cannot be used: a folder of
// this user in /tmp, else one in the user's cache folder. Never bare /tmp,
// where another user could plant or hold a file under the same name. Used by
// the vJoy library's id locks and by tessaly's single-instance lock. POSIX;
// depends on nothing else.
#pragma once

#include <ostream>
#include <string>

namespace tessaly::device {

// Where the folder may go, in order of preference.
struct LockPlaces {
    std::string runtimeDir;  // $XDG_RUNTIME_DIR
    std::string sharedTemp;  // $TMPDIR, else /tmp: shared by every user
    std::string cacheHome;   // $XDG_CACHE_HOME
    std::string home;        // $HOME, whose .cache stands in for an unset XDG_CACHE_HOME
};

// The places of this process: its environment, and $TMPDIR or /tmp.
LockPlaces lockPlacesOfThisProcess();

// What the folder is for, in the lines written about it.
struct PrivateFolderUse {
    std::string name;         // the folder's name: <runtime>/<name>, <tmp>/<name>-<uid>, <cache>/<name>
    std::string speaker;      // who writes the line ("vJoyInterface")
    std::string what;         // what it holds, plural ("joystick id locks")
    std::string consequence;  // what having none means ("no id can be acquired")
};

// Why `path` cannot hold private files, or empty when it can: a real folder
// (no link) owned by this user and closed to others. Creates it (mode 0700)
// when missing.
std::string privateFolderProblem(const std::string& path);

// The folder among `places`, created (mode 0700) when missing: the runtime
// folder's, else the one in sharedTemp, else the one in the cache folder.
// Writes to `why` one line that says why the runtime and shared folders were
// passed over when it falls back to the cache folder, or why there is no
// folder at all (then empty).
std::string choosePrivateFolder(const LockPlaces& places, const PrivateFolderUse& use, std::ostream& why);

}  // namespace tessaly::device
