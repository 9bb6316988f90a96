// The configuration window object: the dispatcher that a toolkit's window
// feeds with its events. It owns the shell's parts and hands each event to
// the one whose role it is: the device form, the device registry (entries,
// their runtime objects, add/apply/delete), the port monitor (port list,
// 5-second check, serial notices) and the loader (start-up load, reload).
// Toolkit-free: it reaches the screen only through WindowView, the ports
// only through PortSource. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/device_entry.h"
#include "shell/device_form.h"
#include "shell/device_loader.h"
#include "shell/device_registry.h"
#include "shell/live_monitor.h"
#include "shell/port_box.h"
#include "shell/port_monitor.h"
#include "shell/port_source.h"
#include "shell/shaping_editor.h"
#include "shell/view_link.h"
#include "shell/window_view.h"

namespace tessaly::shell {

// Tray icon events that reach the dispatcher (the menu itself belongs to the tray).
enum class TrayEvent { DoubleClick, Other };

class ConfigWindow {
public:
    // The port source must outlive the object.
    explicit ConfigWindow(PortSource& ports);
    ~ConfigWindow();
    ConfigWindow(const ConfigWindow&) = delete;
    ConfigWindow& operator=(const ConfigWindow&) = delete;

    // Binds the window (before onCreate); nullptr unbinds. The view must stay
    // alive until every runtime object is stopped, since reader threads post
    // through it; after destroyWindow it must drop posts silently.
    // The settings' save-failure notices follow the bound window.
    void attachView(WindowView* view);
    WindowView* view() const { return link_.view(); }

    // ---- Dispatch entry points (what the window procedure calls) ----
    // Window created, controls present (captions set): starts the port-check
    // timer, fills the fixed combo items and edit texts, enumerates the ports,
    // chooses serial/UDP controls, applies the saved geometry, loads the vJoy
    // library (its warning box when missing) and loads the devices.
    void onCreate();
    // Window being destroyed: saves settings, stops the timer, posts quit 0.
    void onDestroy();
    // The visible window moved or was resized: saves [Window].
    void onMoveOrSize();
    // Title-bar close: saves settings, hides, restarts the timer.
    void onClose();
    // WM_COMMAND: control/menu id and notification code (CMD_CLICKED, CMD_SELCHANGE).
    void onCommand(int id, int notification);
    // The device list reported a change of an item's selected state.
    void onListSelectionChanged(int item, bool nowSelected, bool wasSelected);
    // A timer expired.
    void onTimer(unsigned timerId);
    // A message posted through WindowView::postMessage arrived.
    void onPostedMessage(unsigned message, std::uintptr_t wParam);
    void onTrayIcon(TrayEvent event);

    // The language item of the tray or the window's language button: the
    // other language, saved as [General] Language, every text shown again.
    void switchLanguage();
    // Every caption, item, column, row and the title in the current language.
    void showLanguage();

    // The diagnostic report of the running program, shown in its window
    // (the window's button and the tray item).
    void openDiagnostics();
    // The same report as text.
    std::string diagnosticReport();

    // Tray "打开设置" and double-click.
    void showAndRaise();
    void saveSettings() { registry_.saveSettings(); }
    void saveWindowRect();
    void enumeratePorts() { monitor_.enumeratePorts(); }
    void refreshDeviceList() { registry_.showList(); }
    // Whether the tray icon was added (a hidden window then hints at a tray
    // notification in the debug output after an automatic reload).
    void setTrayIconAdded(bool added) { monitor_.setTrayIconAdded(added); }

    // ---- The parts and their state (read by tests and the toolkit) ----
    DeviceForm& form() { return form_; }
    DeviceRegistry& registry() { return registry_; }
    PortMonitor& monitor() { return monitor_; }
    LiveMonitor& liveMonitor() { return liveMonitor_; }
    ShapingEditor& shaping() { return shaping_; }
    const std::vector<DeviceEntry>& deviceEntries() const { return registry_.entries(); }
    int selectedIndex() const { return registry_.selectedIndex(); }
    const std::vector<std::wstring>& portList() const { return portBox_.names(); }

private:
    void onButton(int id);
    // The monitor button or a double-click on a row: the selected device's monitor.
    void openMonitor();
    // After an edit: the monitor follows its device's name, or closes with it.
    void followMonitoredDevice();

    PortSource& ports_;
    ViewLink link_;
    PortBox portBox_{link_};
    DeviceForm form_{link_, portBox_};
    DeviceRegistry registry_{link_, form_};
    PortMonitor monitor_;
    DeviceLoader loader_{link_, registry_, monitor_};
    LiveMonitor liveMonitor_;
    ShapingEditor shaping_{link_, registry_, liveMonitor_};
};

}  // namespace tessaly::shell
