// The shell's side of the device layer's UI link: reader threads' posts go
// to the window view's queue, the device layer's notices become message
// boxes without an owner, worded in the window's language. Must never depend
// on a toolkit.
#pragma once

#include <atomic>

#include "device/device_ui.h"
#include "shell/window_view.h"

namespace tessaly::shell {

class DeviceUiLink final : public device::DeviceUi {
public:
    // Binds the window (nullptr: posts are dropped, notices go to the debug
    // output). UI thread. Register with setDeviceUi(&link) after binding and
    // unregister only after every runtime object has stopped.
    void attach(WindowView* view) { view_.store(view, std::memory_order_release); }

    // Any thread.
    void postToWindow(unsigned message, std::uintptr_t joystickId) override;
    // UI thread.
    void showNotice(const device::DeviceNotice& notice) override;

private:
    std::atomic<WindowView*> view_{nullptr};
};

}  // namespace tessaly::shell
