// The port list (the system's serial ports as last enumerated) and the port
// box of the form that shows it. Items after the list's hold a selected
// device's own port when the system does not list it (a by-id path, a
// symbolic link). User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "shell/view_link.h"

namespace tessaly::shell {

class PortBox {
public:
    explicit PortBox(ViewLink& link) : link_(link) {}

    const std::vector<std::wstring>& names() const { return names_; }
    bool lists(const std::wstring& name) const;

    // Replaces the list and the box's items, keeping the selected port
    // selected when it is still listed (else the first port), and a device's
    // own port selected as it was.
    void refill(const std::vector<std::wstring>& names);
    // Selects this port in the box, adding it after the list's items when
    // the system does not list it.
    void show(const std::wstring& port);
    // The port the box selects; empty when none.
    std::wstring selected() const;
    // Removes the port from the list and the box when the box selects it.
    void dropIfSelected(const std::wstring& port);

private:
    ViewLink& link_;
    std::vector<std::wstring> names_;
};

}  // namespace tessaly::shell
