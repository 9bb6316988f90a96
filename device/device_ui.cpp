// The registered device UI link and the two calls device code makes through
// it. Must never depend on a toolkit or the shell.
#include "device/device_ui.h"

#include <atomic>

#include "device/diagnostics.h"

namespace {
// Set and cleared on the user-interface thread; read by reader threads.
std::atomic<DeviceUi*> registeredUi{nullptr};
}  // namespace

void setDeviceUi(DeviceUi* ui) { registeredUi.store(ui, std::memory_order_release); }

void postToWindow(unsigned message, std::uintptr_t joystickId) {
    if (DeviceUi* ui = registeredUi.load(std::memory_order_acquire)) ui->postToWindow(message, joystickId);
}

void showDeviceBox(const std::wstring& text, const std::wstring& caption, DeviceBoxIcon icon) {
    if (DeviceUi* ui = registeredUi.load(std::memory_order_acquire)) {
        ui->showBox(text, caption, icon);
    } else {
        writeDebugLine(caption + L": " + text);
    }
}
