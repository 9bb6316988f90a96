// The one way device code reaches the user interface: posting a message to
// the configuration window and telling the user of a condition, as a code
// with its values (the shell words it in the window's language and shows it
// in a box without an owner window). The shell registers its implementation
// at start-up; tests register a recording double. Must never depend on a
// toolkit or the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/vjoy_search.h"

namespace tessaly::device {

enum class DeviceNoticeKind {
    VJoyLibraryMissing,  // no vJoy library loaded: simulation mode (placesTried: where it was looked for)
    CreationError,       // an error was raised while a runtime object was made (description)
};

struct DeviceNotice {
    DeviceNoticeKind kind = DeviceNoticeKind::VJoyLibraryMissing;
    std::wstring description;                   // CreationError: as the system gave it
    std::vector<VJoyLibraryPlace> placesTried;  // VJoyLibraryMissing: in the order tried
};

class DeviceUi {
public:
    virtual ~DeviceUi() = default;

    // Any thread (reader threads use it). Posts, never sends: must not wait
    // for the user-interface thread. Posts only while the configuration
    // window exists; otherwise the message is dropped.
    virtual void postToWindow(unsigned message, std::uintptr_t joystickId) = 0;

    // User-interface thread only. Tells the user (a modal box with an OK
    // button and no owner window).
    virtual void showNotice(const DeviceNotice& notice) = 0;
};

// Registers the implementation; nullptr unregisters. The object must stay
// alive until every runtime object is stopped. Without a registered object
// posts are dropped and notices are written to the debug output instead.
void setDeviceUi(DeviceUi* ui);

// What device code calls (thread rules as above).
void postToWindow(unsigned message, std::uintptr_t joystickId);
void showDeviceNotice(const DeviceNotice& notice);

}  // namespace tessaly::device
