// The one way device code reaches the user interface: posting a message to
// the configuration window and showing a message box without an owner
// window. The shell registers its implementation at start-up; tests register
// a recording double. Must never depend on a toolkit or the shell.
#pragma once

#include <cstdint>
#include <string>

enum class DeviceBoxIcon { Warning, Error };

class DeviceUi {
public:
    virtual ~DeviceUi() = default;

    // Any thread (reader threads use it). Posts, never sends: must not wait
    // for the user-interface thread. Posts only while the configuration
    // window exists; otherwise the message is dropped.
    virtual void postToWindow(unsigned message, std::uintptr_t joystickId) = 0;

    // User-interface thread only. A modal box with an OK button and no owner
    // window (the vJoy loading warning, the creation error box).
    virtual void showBox(const std::wstring& text, const std::wstring& caption, DeviceBoxIcon icon) = 0;
};

// Registers the implementation; nullptr unregisters. The object must stay
// alive until every runtime object is stopped. Without a registered object
// posts are dropped and boxes are written to standard error instead.
void setDeviceUi(DeviceUi* ui);

// What device code calls (thread rules as above).
void postToWindow(unsigned message, std::uintptr_t joystickId);
void showDeviceBox(const std::wstring& text, const std::wstring& caption, DeviceBoxIcon icon);
