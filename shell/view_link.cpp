// Message boxes through the bound window view.
#include "shell/view_link.h"

#include "shell/debug_output.h"

BoxAnswer ViewLink::box(const std::wstring& text, const std::wstring& caption, BoxIcon icon, BoxButtons buttons,
                        BoxOwner owner) {
    if (view_ == nullptr) {
        debugOutput(caption + L": " + text);
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    return view_->messageBox(text, caption, icon, buttons, owner);
}

void ViewLink::notify(const std::wstring& text, const std::wstring& caption, BoxIcon icon) {
    if (windowVisible()) box(text, caption, icon, BoxButtons::Ok, BoxOwner::None);
}

bool ViewLink::windowVisible() const { return view_ != nullptr && view_->isWindowVisible(); }
