// The device form of the configuration window: the fixed combo items and
// edit texts, serial/UDP switching, form to settings and back.
// Toolkit-free: the controls are reached only through WindowView by id.
#pragma once

#include <cstddef>
#include <string>

#include "settings/device_settings.h"
#include "shell/port_box.h"
#include "shell/view_link.h"

namespace tessaly::shell {

// A number box's text as a signed decimal: the first 31 characters, optional
// leading blanks and sign, then the leading digits; 0 without digits; values
// beyond int held at its limits.
int formNumber(const std::wstring& text);

// Whether a signed-number field (the centre trims) takes the character c
// typed over [selectionStart, selectionEnd) of text: digits anywhere but in
// front of the sign, a minus sign only at the start when there is none yet,
// control characters (Backspace, Ctrl+V ...) always. For toolkits that
// filter keys themselves (Win32).
bool signedNumberTakes(const std::wstring& text, std::size_t selectionStart, std::size_t selectionEnd, wchar_t c);

class DeviceForm {
public:
    DeviceForm(ViewLink& link, PortBox& portBox) : link_(link), portBox_(portBox) {}

    // Fills the fixed combo items and edit texts and hides the UDP group
    // (the view has made the controls with their captions).
    void createControls();
    // Shows the serial or the UDP controls, as the connection-type box says.
    void switchConnectionControls();
    settings::DeviceSettings readForm() const;
    void fillForm(const settings::DeviceSettings& settings);

    // The record readForm starts from: empty name, serial, no port, 115200,
    // UDP 5000, ID 1, no inversion, no dead zone or trim, no time-out.
    static settings::DeviceSettings formDefaults();

private:
    ViewLink& link_;
    PortBox& portBox_;
};

}  // namespace tessaly::shell
