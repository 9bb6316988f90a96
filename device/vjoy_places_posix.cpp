// The places of the vJoy interface library on POSIX: VJOY_SDK_DIR only. The
// program's own folder is reached through the bare name (RUNPATH), and there
// is no installer record.
#include <cstdlib>

#include "device/vjoy_search.h"

namespace tessaly::device {

VJoyLibraryPlaces systemVJoyLibraryPlaces() {
    VJoyLibraryPlaces places;
    if (const char* sdk = std::getenv("VJOY_SDK_DIR")) places.sdkFolder = sdk;
    return places;
}

}  // namespace tessaly::device
