// The configuration window object's dispatch: window creation and
// destruction, close to the tray, geometry, commands, list selection, timer
// and posted messages, each handed to the part whose role it is.
// Toolkit-free: the window is reached only through WindowView.
#include "shell/config_window.h"

#include "device/device_messages.h"
#include "device/vjoy_check.h"
#include "settings/settings.h"
#include "shell/diagnostic_collect.h"
#include "shell/form_layout.h"
#include "shell/save_failure_notice.h"
#include "shell/ui_text.h"
#include "shell/window_texts.h"

namespace tessaly::shell {

// Members are built in declaration order (ports_, link_, portBox_, form_, registry_, monitor_,
// loader_, liveMonitor_, shaping_), so monitor_ receives link_, portBox_ and registry_ after they
// are already constructed.
ConfigWindow::ConfigWindow(PortSource& ports) : ports_(ports), monitor_(link_, ports, portBox_, registry_) {}

// Moves the settings' save-failure watch from the bound view to none before the parts are torn
// down.
ConfigWindow::~ConfigWindow() { switchSettingsSaveWatch(link_.view(), nullptr); }

void ConfigWindow::attachView(WindowView* view) {
    // The watch must move before link_ is rebound, because link_.view() still returns the old view
    // here; once attach runs, the old view could no longer be named.
    switchSettingsSaveWatch(link_.view(), view);
    link_.attach(view);
    liveMonitor_.attachView(view);
}

// Without a bound view nothing starts: no timer, no controls and no device load.
void ConfigWindow::onCreate() {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    view->startTimer(PORT_CHECK_TIMER_ID, PORT_CHECK_TIMER_MS);
    form_.createControls();
    monitor_.enumeratePorts();
    form_.switchConnectionControls();
    // Runs before any setting below is read (language, geometry, devices).
    settings::prepareSettingsFile();
    // The toolkits make the window in Chinese; another saved language is
    // shown before the devices load (their boxes speak it too).
    setUiLanguage(loadLanguageSetting());
    // Only a saved language other than Chinese needs a full pass; for example, a saved English
    // setting recaptions every control, combo item and column before loadDevicesAtStartup fills
    // the list.
    if (uiLanguage() != UiLanguage::Chinese) showLanguage();
    // Raised to the minimum as read; a larger size is the user's.
    const settings::WindowGeometry geometry = settings::loadWindowGeometry();
    // Without a saved position only the size is applied, and the toolkit chooses where the window
    // appears.
    if (geometry.hasPosition)
        view->placeWindow(geometry.x, geometry.y, geometry.width, geometry.height);
    else
        view->placeWindow(std::nullopt, std::nullopt, geometry.width, geometry.height);
    // The Windows program is bound to the vJoy library when it starts; here
    // it is loaded before the devices are screened against the driver.
    device::prepareVJoyDriver();
    // Devices load last, after the ports are enumerated and the driver is prepared, so screening
    // and the port checks see both.
    loader_.loadDevicesAtStartup();
}

// The monitor is closed and settings are saved even when no view is bound; stopping the timer and
// posting quit need the view.
void ConfigWindow::onDestroy() {
    liveMonitor_.close();
    saveSettings();
    if (link_.view() == nullptr) return;
    link_.view()->stopTimer(PORT_CHECK_TIMER_ID);
    link_.view()->postQuit(0);
}

// Moves and resizes of the hidden window are ignored, so its tray state never overwrites the saved
// geometry.
void ConfigWindow::onMoveOrSize() {
    if (link_.windowVisible()) saveWindowRect();
}

// Close does not destroy the window: it hides to the tray and the port-check timer is started
// again, so the checks go on while it is hidden.
void ConfigWindow::onClose() {
    saveSettings();
    if (link_.view() == nullptr) return;
    link_.view()->hideWindow();
    link_.view()->startTimer(PORT_CHECK_TIMER_ID, PORT_CHECK_TIMER_MS);
}

// Tray menu ids are matched first and return at once; any remaining id reaches onButton only on a
// click notification.
void ConfigWindow::onCommand(int id, int notification) {
    // Settings are saved here before destroyWindow, and onDestroy saves them again.
    if (id == static_cast<int>(IDM_TRAY_EXIT)) {
        saveSettings();
        if (link_.view() != nullptr) link_.view()->destroyWindow();
        return;
    }
    if (id == static_cast<int>(IDM_TRAY_OPEN)) {
        showAndRaise();
        return;
    }
    if (id == static_cast<int>(IDM_TRAY_LANGUAGE)) {
        switchLanguage();
        return;
    }
    if (id == static_cast<int>(IDM_TRAY_DIAGNOSTICS)) {
        openDiagnostics();
        return;
    }
    if (id == IDC_MONITOR_CLOSED) {
        liveMonitor_.onClosedByUser();
        return;
    }
    if (id == IDC_CONNECTION_TYPE) {
        // Other notifications from the connection combo, such as focus changes, leave the controls
        // unchanged.
        if (notification == CMD_SELCHANGE) form_.switchConnectionControls();
        return;
    }
    if (notification == CMD_CLICKED) onButton(id);
}

// Ids not listed below are ignored.
void ConfigWindow::onButton(int id) {
    switch (id) {
    case IDC_ADD_DEVICE:
        registry_.addDevice(form_.readForm());
        break;
    case IDC_DELETE_DEVICE:
        registry_.deleteDevice();
        // A delete or an apply can remove or rename the device whose monitor is open, so the
        // monitor is brought into step afterwards.
        followMonitoredDevice();
        break;
    case IDC_APPLY_MODIFICATION:
        registry_.applyModification(form_.readForm());
        followMonitoredDevice();
        break;
    case IDC_OPEN_MONITOR:
        openMonitor();
        break;
    case IDC_MONITOR_APPLY:
        shaping_.apply();
        break;
    case IDC_MONITOR_CANCEL:
        shaping_.cancel();
        break;
    case IDC_SWITCH_LANGUAGE:
        switchLanguage();
        break;
    case IDC_OPEN_DIAGNOSTICS:
        openDiagnostics();
        break;
    case IDC_RELOAD_DEVICES:
        loader_.reloadDevices();
        break;
    case IDC_REFRESH_PORTS:
        monitor_.refreshPortsCommand();
        break;
    default:
        break;
    }
}

// Only a change from unselected to selected is handled; moving from row 2 to row 5 reports (2,
// false, true), which is ignored, and (5, true, false), which selects row 5.
void ConfigWindow::onListSelectionChanged(int item, bool nowSelected, bool wasSelected) {
    if (!nowSelected || wasSelected) return;
    registry_.setSelectedIndex(item);
    // entryAtRow gives null for a row outside the entries, and the form then keeps its contents.
    if (const DeviceEntry* entry = registry_.entryAtRow(item)) form_.fillForm(entry->settings);
}

// Every timer other than the monitor's goes to the port monitor, which receives the id.
void ConfigWindow::onTimer(unsigned timerId) {
    if (timerId == MONITOR_TIMER_ID)
        liveMonitor_.tick();
    else
        monitor_.checkPortsOnTimer(timerId);
}

// Uses the row the view shows as selected, not the registry's stored index; with no view the row
// is -1.
void ConfigWindow::openMonitor() {
    const WindowView* const view = link_.view();
    const int row = view != nullptr ? view->selectedDeviceRow() : -1;
    const std::vector<DeviceEntry>& entries = registry_.entries();
    // This check catches -1 (nothing selected or no view) as well as rows beyond the entries.
    if (row < 0 || static_cast<std::size_t>(row) >= entries.size()) {
        link_.box(uiText(Text::BoxSelectFirst), uiText(Text::CaptionHint), BoxIcon::Information);
        return;
    }
    const DeviceEntry& entry = entries[static_cast<std::size_t>(row)];
    // The monitor is given the entry key, so it can follow the device across edits that move its
    // row or change its name.
    liveMonitor_.open(entry.key, entry.settings.Name);
    shaping_.show();
}

// The entry is found again by key: if it still exists the monitor takes its current name, and if
// it was deleted the monitor closes.
void ConfigWindow::followMonitoredDevice() {
    if (!liveMonitor_.isOpen()) return;
    if (const DeviceEntry* entry = registry_.entryOf(liveMonitor_.entryKey()))
        liveMonitor_.setDeviceName(entry->settings.Name);
    else
        liveMonitor_.close();
}

// Toggles between the two languages; the choice is saved before the texts are shown again.
void ConfigWindow::switchLanguage() {
    setUiLanguage(uiLanguage() == UiLanguage::Chinese ? UiLanguage::English : UiLanguage::Chinese);
    saveLanguageSetting(uiLanguage());
    showLanguage();
}

void ConfigWindow::showLanguage() {
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    showWindowTexts(*view);
    // The combo items are rebuilt in the new language with serial added first and UDP second, so
    // the saved selection index still points at the same choice.
    const int connection = view->comboSelection(IDC_CONNECTION_TYPE);
    view->clearComboItems(IDC_CONNECTION_TYPE);
    view->addComboItem(IDC_CONNECTION_TYPE, uiText(Text::ConnectionSerial));
    view->addComboItem(IDC_CONNECTION_TYPE, uiText(Text::ConnectionUdp));
    view->setComboSelection(IDC_CONNECTION_TYPE, connection);
    view->setDeviceListColumns(deviceListColumnsInUiLanguage(*view));
    link_.retitle();
    // Rebuilding the list can drop the selection, so the registry's row is selected again when it
    // still exists.
    registry_.showList();
    if (registry_.selectedIndex() >= 0 && registry_.selectedIndex() < view->deviceRowCount())
        view->selectDeviceRow(registry_.selectedIndex());
    view->languageChanged();
    liveMonitor_.retext();
    shaping_.showCaptions();
}

// wParam is passed unchanged to the part that handles each message; the save-failure notice is
// shown only when a view is bound.
void ConfigWindow::onPostedMessage(unsigned message, std::uintptr_t wParam) {
    if (message == device::WM_DEVICE_SERIAL_LOST)
        monitor_.onSerialLost(wParam);
    else if (message == device::WM_DEVICE_SOCKET_FAILED)
        registry_.onSocketFailed(wParam);
    else if (message == device::WM_DEVICE_INPUT_TIMEOUT)
        registry_.onInputTimeout(wParam);
    else if (message == WM_SETTINGS_SAVE_FAILED && link_.view() != nullptr)
        showSettingsSaveNotice(*link_.view());
}

// Other tray events are ignored here, because the tray handles its own menu.
void ConfigWindow::onTrayIcon(TrayEvent event) {
    if (event == TrayEvent::DoubleClick) showAndRaise();
}

void ConfigWindow::showAndRaise() {
    if (link_.view() == nullptr) return;
    link_.view()->showWindow();
    link_.view()->raiseWindow();
}

void ConfigWindow::saveWindowRect() {
    const WindowView* const view = link_.view();
    if (view == nullptr) return;
    // When the view reports no rectangle, nothing is saved; otherwise its edges are copied one by
    // one into the settings' rectangle.
    if (const std::optional<ScreenRect> r = view->windowRect())
        settings::saveWindowRect(settings::WindowRect{r->left, r->top, r->right, r->bottom});
}

// Monitor and window figures are added only when a view is bound; otherwise the report carries
// only the mode, the entries and the ports.
std::string ConfigWindow::diagnosticReport() {
    DiagnosticFace face;
    face.mode = "from the running program";
    if (WindowView* view = link_.view()) {
        face.monitors = view->monitorDescriptions();
        face.windows = view->windowsFigures();
    }
    return diagnosticReportText(registry_.entries(), ports_, face);
}

void ConfigWindow::openDiagnostics() {
    // Nothing is shown when no view is bound.
    if (WindowView* view = link_.view()) view->showDiagnostics(diagnosticReport());
}

}  // namespace tessaly::shell
