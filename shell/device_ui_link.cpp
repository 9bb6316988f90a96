// Forwards the device layer's posts and notices to the configuration window.
#include "shell/device_ui_link.h"

#include "shell/debug_output.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

void DeviceUiLink::postToWindow(unsigned message, std::uintptr_t joystickId) {
    // This acquire load pairs with attach's release store. With no view bound, the post is
    // dropped.
    if (WindowView* view = view_.load(std::memory_order_acquire)) view->postMessage(message, joystickId);
}

void DeviceUiLink::showNotice(const device::DeviceNotice& notice) {
    const bool missing = notice.kind == device::DeviceNoticeKind::VJoyLibraryMissing;
    // A missing vJoy library lists the places tried and shows a warning. Any other notice shows
    // its own description as an error.
    const std::wstring text =
        missing ? uiFormat(Text::BoxVJoyMissing, {vjoyPlacesText(notice.placesTried)}) : notice.description;
    const std::wstring& caption = uiText(missing ? Text::CaptionVJoyMissing : Text::CaptionCreationError);
    WindowView* view = view_.load(std::memory_order_acquire);
    // With no window, the caption and text go to the debug output instead of a box.
    if (view == nullptr) {
        debugOutput(caption + L": " + text);
        return;
    }
    view->messageBox(text, caption, missing ? BoxIcon::Warning : BoxIcon::Error, BoxButtons::Ok, BoxOwner::None);
}

}  // namespace tessaly::shell
