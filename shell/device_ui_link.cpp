// Forwards the device layer's posts and boxes to the configuration window.
#include "shell/device_ui_link.h"

#include "shell/debug_output.h"

void DeviceUiLink::postToWindow(unsigned message, std::uintptr_t joystickId) {
    if (WindowView* view = view_.load(std::memory_order_acquire)) view->postMessage(message, joystickId);
}

void DeviceUiLink::showBox(const std::wstring& text, const std::wstring& caption, DeviceBoxIcon icon) {
    WindowView* view = view_.load(std::memory_order_acquire);
    if (view == nullptr) {
        debugOutput(caption + L": " + text);
        return;
    }
    view->messageBox(text, caption, icon == DeviceBoxIcon::Warning ? BoxIcon::Warning : BoxIcon::Error, BoxButtons::Ok,
                     BoxOwner::None);
}
