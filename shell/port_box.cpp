// The port list and the port box of the form.
#include "shell/port_box.h"

#include <algorithm>

#include "shell/debug_output.h"

namespace tessaly::shell {

// Only the system's list is searched, never a device's own port that was added after it.
bool PortBox::lists(const std::wstring& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// The selection is captured before the box is cleared: an index inside names_ is remembered by
// name, and an index past it is a device's own port, remembered by its text.
void PortBox::refill(const std::vector<std::wstring>& names) {
    WindowView* const view = link_.view();
    std::wstring remembered;
    bool haveRemembered = false;
    bool rememberedIsOwnPort = false;  // a device's port the system does not list
    if (view != nullptr) {
        const int selection = view->comboSelection(IDC_SERIAL_PORT);
        if (selection >= 0 && static_cast<std::size_t>(selection) < names_.size()) {
            remembered = names_[static_cast<std::size_t>(selection)];
            haveRemembered = true;
        } else if (selection >= 0) {
            remembered = view->comboItemText(IDC_SERIAL_PORT, selection);
            // An empty item text is not treated as a port and is not restored.
            rememberedIsOwnPort = !remembered.empty();
        }
        view->clearComboItems(IDC_SERIAL_PORT);
    }
    names_ = names;
    for (const std::wstring& name : names_) {
        if (view != nullptr) view->addComboItem(IDC_SERIAL_PORT, name);
        debugOutput(L"Found port: " + name + L"\n");
    }
    if (!names_.empty() && view != nullptr) {
        // A remembered port that is gone falls back to index 0; COM3 at index 2, refilled with
        // {COM1, COM3}, is selected at 1.
        int select = 0;
        if (haveRemembered) {
            const auto it = std::find(names_.begin(), names_.end(), remembered);
            if (it != names_.end()) select = static_cast<int>(it - names_.begin());
        }
        view->setComboSelection(IDC_SERIAL_PORT, select);
    }
    // The cleared box no longer holds the own port, so show adds it after the new list and selects
    // it.
    if (rememberedIsOwnPort) show(remembered);
}

void PortBox::show(const std::wstring& port) {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    // Drop an earlier device's own port, then select this one's, adding it
    // when the system does not list it, so that applying keeps the port.
    for (int i = view->comboItemCount(IDC_SERIAL_PORT) - 1; i >= static_cast<int>(names_.size()); --i)
        view->removeComboItem(IDC_SERIAL_PORT, i);
    const auto it = std::find(names_.begin(), names_.end(), port);
    if (it != names_.end()) {
        view->setComboSelection(IDC_SERIAL_PORT, static_cast<int>(it - names_.begin()));
        return;
    }
    // An empty unlisted port leaves the selection as it was.
    if (port.empty()) return;
    view->addComboItem(IDC_SERIAL_PORT, port);
    view->setComboSelection(IDC_SERIAL_PORT, static_cast<int>(names_.size()));
}

std::wstring PortBox::selected() const {
    const WindowView* const view = link_.view();
    if (view == nullptr) return {};
    const int selection = view->comboSelection(IDC_SERIAL_PORT);
    if (selection < 0) return {};
    if (static_cast<std::size_t>(selection) < names_.size()) return names_[static_cast<std::size_t>(selection)];
    // Past names_, the selection is an added own port, so the box's text is the only place to read
    // it.
    return view->comboItemText(IDC_SERIAL_PORT, selection);
}

void PortBox::dropIfSelected(const std::wstring& port) {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    const int selection = view->comboSelection(IDC_SERIAL_PORT);
    // Only a system-listed port is dropped, from names_ and from the box together, so their
    // indices stay aligned.
    if (selection >= 0 && static_cast<std::size_t>(selection) < names_.size() &&
        names_[static_cast<std::size_t>(selection)] == port) {
        names_.erase(names_.begin() + selection);
        view->removeComboItem(IDC_SERIAL_PORT, selection);
    }
}

}  // namespace tessaly::shell
