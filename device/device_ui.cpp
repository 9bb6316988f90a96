// The registered device UI link and the two calls device code makes through
// it. Must never depend on a toolkit or the shell.
#include "device/device_ui.h"

#include <atomic>

#include "device/diagnostics.h"

namespace tessaly::device {

namespace {
// Set and cleared on the user-interface thread; read by reader threads.
std::atomic<DeviceUi*> registeredUi{nullptr};
}  // namespace

void setDeviceUi(DeviceUi* ui) { registeredUi.store(ui, std::memory_order_release); }

void postToWindow(unsigned message, std::uintptr_t joystickId) {
    if (DeviceUi* ui = registeredUi.load(std::memory_order_acquire)) ui->postToWindow(message, joystickId);
}

void showDeviceNotice(const DeviceNotice& notice) {
    if (DeviceUi* ui = registeredUi.load(std::memory_order_acquire)) {
        ui->showNotice(notice);
    } else if (notice.kind == DeviceNoticeKind::CreationError) {
        writeDebugLine(L"Error: " + notice.description);
    }  // a missing library has had its console line already
}

}  // namespace tessaly::device
