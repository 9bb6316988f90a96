// The configuration window object's own branches of the dispatcher: window
// creation and destruction, close to the tray, geometry, commands, list
// selection, timer and posted messages; and the settings it owns.
// Toolkit-free: the window is reached only through WindowView.
#include "shell/config_window.h"

#include "device/device_messages.h"
#include "device/vjoy_binding.h"
#include "settings/settings.h"
#include "shell/debug_output.h"
#include "shell/save_failure_notice.h"

ConfigWindow::ConfigWindow(PortSource& ports) : ports_(ports) {}

ConfigWindow::~ConfigWindow() { switchSettingsSaveWatch(view_, nullptr); }

void ConfigWindow::attachView(WindowView* view) {
    switchSettingsSaveWatch(view_, view);
    view_ = view;
}

BoxAnswer ConfigWindow::box(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                            BoxButtons buttons, BoxOwner owner) {
    if (view_ == nullptr) {
        // No window to ask: the answer that changes nothing.
        debugOutput(caption + L": " + text);
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    return view_->messageBox(text, caption, icon, buttons, owner);
}

void ConfigWindow::notify(const std::wstring& text, const std::wstring& caption, BoxIcon icon) {
    if (windowVisible()) box(text, caption, icon, BoxButtons::Ok, BoxOwner::None);
}

bool ConfigWindow::windowVisible() const { return view_ != nullptr && view_->isWindowVisible(); }

void ConfigWindow::onCreate() {
    if (view_ == nullptr) return;
    view_->startTimer(PORT_CHECK_TIMER_ID, PORT_CHECK_TIMER_MS);
    createControls();
    enumeratePorts();
    switchConnectionControls();
    prepareSettingsFile();
    const WindowGeometry geometry = loadWindowGeometry();
    if (geometry.hasPosition)
        view_->placeWindow(geometry.x, geometry.y, geometry.width, geometry.height);
    else
        view_->placeWindow(std::nullopt, std::nullopt, geometry.width, geometry.height);
    // The Windows program is bound to the vJoy library when it starts; here
    // it is loaded before the devices are screened against the driver.
    loadVJoyLibrary();
    loadDevicesAtStartup();
}

void ConfigWindow::onDestroy() {
    saveSettings();
    if (view_ == nullptr) return;
    view_->stopTimer(PORT_CHECK_TIMER_ID);
    view_->postQuit(0);
}

void ConfigWindow::onMoveOrSize() {
    if (windowVisible()) saveWindowRect();
}

void ConfigWindow::onClose() {
    saveSettings();
    if (view_ == nullptr) return;
    view_->hideWindow();
    view_->startTimer(PORT_CHECK_TIMER_ID, PORT_CHECK_TIMER_MS);
}

void ConfigWindow::onCommand(int id, int notification) {
    if (id == static_cast<int>(IDM_TRAY_EXIT)) {
        saveSettings();
        if (view_ != nullptr) view_->destroyWindow();
        return;
    }
    if (id == static_cast<int>(IDM_TRAY_OPEN)) {
        showAndRaise();
        return;
    }
    if (id == IDC_CONNECTION_TYPE) {
        if (notification == CMD_SELCHANGE) switchConnectionControls();
        return;
    }
    if (notification != CMD_CLICKED) return;
    switch (id) {
        case IDC_ADD_DEVICE: addDevice(); break;
        case IDC_DELETE_DEVICE: deleteDevice(); break;
        case IDC_APPLY_MODIFICATION: applyModification(); break;
        case IDC_RELOAD_DEVICES: reloadDevices(); break;
        case IDC_REFRESH_PORTS: refreshPortsCommand(); break;
        default: break;
    }
}

void ConfigWindow::onListSelectionChanged(int item, bool nowSelected, bool wasSelected) {
    if (!nowSelected || wasSelected) return;
    selectedIndex_ = item;
    if (item >= 0 && static_cast<std::size_t>(item) < entries_.size())
        fillForm(entries_[static_cast<std::size_t>(item)].settings);
}

void ConfigWindow::onTimer(unsigned timerId) { checkPortsOnTimer(timerId); }

void ConfigWindow::onPostedMessage(unsigned message, std::uintptr_t wParam) {
    if (message == WM_DEVICE_SERIAL_LOST)
        onSerialLost(wParam);
    else if (message == WM_DEVICE_SOCKET_FAILED)
        onSocketFailed(wParam);
    else if (message == WM_SETTINGS_SAVE_FAILED && view_ != nullptr)
        showSettingsSaveNotice(*view_);
}

void ConfigWindow::onTrayIcon(TrayEvent event) {
    if (event == TrayEvent::DoubleClick) showAndRaise();
}

void ConfigWindow::showAndRaise() {
    if (view_ == nullptr) return;
    view_->showWindow();
    view_->raiseWindow();
}

namespace {
std::optional<WindowRect> outerRectOf(const WindowView* view) {
    if (view == nullptr) return std::nullopt;
    const std::optional<ScreenRect> r = view->windowRect();
    if (!r) return std::nullopt;
    return WindowRect{r->left, r->top, r->right, r->bottom};
}
}  // namespace

void ConfigWindow::saveSettings() {
    ::saveSettings(
        entries_.size(), [this](std::size_t i) -> const DeviceSettings& { return entries_[i].settings; },
        outerRectOf(view_));
}

void ConfigWindow::saveWindowRect() {
    if (const std::optional<WindowRect> rect = outerRectOf(view_)) ::saveWindowRect(*rect);
}
