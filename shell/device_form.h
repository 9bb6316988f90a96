// The device form of the configuration window: the fixed combo items and
// edit texts, serial/UDP switching, form to settings and back.
// Toolkit-free: the controls are reached only through WindowView by id.
#pragma once

#include "settings/device_settings.h"
#include "shell/port_box.h"
#include "shell/view_link.h"

class DeviceForm {
public:
    DeviceForm(ViewLink& link, PortBox& portBox) : link_(link), portBox_(portBox) {}

    // Fills the fixed combo items and edit texts and hides the UDP group
    // (the view has made the controls with their captions).
    void createControls();
    // Shows the serial or the UDP controls, as the connection-type box says.
    void switchConnectionControls();
    DeviceSettings readForm() const;
    void fillForm(const DeviceSettings& settings);

    // The record readForm starts from: empty name, serial, no port, 115200,
    // UDP 5000, ID 1, no inversion.
    static DeviceSettings formDefaults();

private:
    ViewLink& link_;
    PortBox& portBox_;
};
