// Message boxes through the bound window view.
#include "shell/view_link.h"

#include "shell/debug_output.h"

namespace tessaly::shell {

BoxAnswer ViewLink::box(const std::wstring& text, const std::wstring& caption, BoxIcon icon, BoxButtons buttons,
                        BoxOwner owner) {
    if (view_ == nullptr) {
        debugOutput(caption + L": " + text);
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    return view_->messageBox(text, caption, icon, buttons, owner);
}

void ViewLink::notify(const std::wstring& text, const std::wstring& caption, BoxIcon icon) {
    // A hidden or unattached window drops the notice entirely; unlike box, nothing goes to the
    // debug output.
    if (windowVisible()) box(text, caption, icon, BoxButtons::Ok, BoxOwner::None);
}

bool ViewLink::windowVisible() const { return view_ != nullptr && view_->isWindowVisible(); }

void ViewLink::setTitle(Text id, std::initializer_list<std::wstring_view> values) {
    titleId_ = id;
    // Cleared first so values of an earlier title never carry over; values past the third are
    // dropped and missing ones stay empty.
    titleValues_ = {};
    std::size_t i = 0;
    for (const std::wstring_view value : values)
        if (i < titleValues_.size()) titleValues_[i++] = value;
    retitle();
}

void ViewLink::retitle() {
    if (view_ == nullptr || !titleId_) return;
    // All three slots are always passed; those the last setTitle left empty arrive as empty
    // strings.
    view_->setTitle(uiFormat(*titleId_, {titleValues_[0], titleValues_[1], titleValues_[2]}));
}

}  // namespace tessaly::shell
