// The configuration window object: the device entries, selectedIndex, the
// port list, the dispatcher that a toolkit's window feeds with its events,
// and every device operation of the window (add, modify, delete, reload,
// port monitoring, start-up load, reader-thread notices).
// Toolkit-free: it reaches the screen only through WindowView, the ports
// only through PortSource. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/device_settings.h"
#include "shell/port_source.h"
#include "shell/window_view.h"

// One configured device as the window knows it (settings are persisted,
// the rest never is).
struct DeviceEntry {
    DeviceSettings settings;
    int loadStatus = 0;       // 0 loaded, 1 failed, 2 pending while the start-up load builds it
    std::wstring statusNote;  // why it failed or what state its serial port is in
    // Identity of the entry, given once by the window and never reused: the
    // runtime object made from it carries the same key (HIDSimulator::entryKey).
    std::uint64_t key = 0;
    // The serial port exists but could not be opened: the periodic check
    // leaves the device alone until the port has been seen absent.
    bool waitForReplug = false;
};

inline constexpr int LOAD_STATUS_LOADED = 0;
inline constexpr int LOAD_STATUS_FAILED = 1;
inline constexpr int LOAD_STATUS_PENDING = 2;

class HIDSimulator;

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
    void attachView(WindowView* view);
    WindowView* view() const { return view_; }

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

    // ---- Operations ----
    void addDevice();
    void applyModification();
    void deleteDevice();
    // Starts a runtime object for the entry, tagged with its key. The entry's
    // own object, if any, must already be removed.
    bool validateAndCreate(const DeviceEntry& entry, std::wstring& reason);
    DeviceSettings readForm() const;
    void fillForm(const DeviceSettings& settings);
    // Selects this port in the port box, adding it after the port list's
    // items when the system does not list it.
    void showPortInBox(const std::wstring& port);
    void refreshDeviceList();
    void switchConnectionControls();
    void enumeratePorts();
    bool portExists(const std::wstring& name);
    void refreshPortsCommand();
    void checkPortsOnTimer(unsigned timerId);
    void loadDevicesAtStartup();
    void reloadDevices();
    void onSerialLost(std::uintptr_t joystickId);
    void onSocketFailed(std::uintptr_t joystickId);
    void saveSettings();
    void saveWindowRect();
    void showAndRaise();  // tray "打开设置" and double-click
    // Fills the fixed combo items and edit texts and hides the UDP group
    // (the view has made the controls with their captions).
    void createControls();
    // Whether the tray icon was added (a hidden window then hints at a tray
    // notification in the debug output after an automatic reload).
    void setTrayIconAdded(bool added) { trayIconAdded_ = added; }

    // The record readForm starts from: empty name, serial, no port, 115200,
    // UDP 5000, ID 1, no inversion.
    static DeviceSettings formDefaults();
    // The five cells of an entry's row in the device list.
    static WindowView::DeviceRow rowOf(const DeviceEntry& entry);

    // Why a UDP device's port cannot be used (outside 1 to 65535); empty for a
    // usable port or a serial device.
    static std::wstring udpPortRangeError(const DeviceSettings& settings);

    // A valid joystick ID: 1 to 16, the driver enabled, the device not missing.
    static bool isValidJoystickId(unsigned joystickId);

    // ---- State (read by tests and the toolkit) ----
    const std::vector<DeviceEntry>& deviceEntries() const { return entries_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::vector<std::wstring>& portList() const { return portList_; }

private:
    BoxAnswer box(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                  BoxButtons buttons = BoxButtons::Ok, BoxOwner owner = BoxOwner::ConfigWindow);
    bool windowVisible() const;
    // A notice nobody asked for (a reader thread's report, an automatic
    // reload): an ownerless box while the window is visible, nothing else.
    void notify(const std::wstring& text, const std::wstring& caption, BoxIcon icon);
    void reloadAllFailed();
    void reloadSelected(int row);
    // A new entry with a key of its own.
    DeviceEntry newEntry(const DeviceSettings& settings, int loadStatus, const std::wstring& note = {});
    // Position of the entry with this key, -1 when it is gone.
    int indexOfEntry(std::uint64_t key) const;
    // Stops and removes the runtime object made from the entry with this key;
    // false when it has none.
    bool removeObjectOfEntry(std::uint64_t key);
    void markFailed(std::size_t index, const std::wstring& note);
    // Whether the entry's runtime object is a UDP device whose socket could
    // not be made (known as soon as the object is started).
    static bool socketFailed(std::uint64_t key);
    // Box N2 for a runtime object, owned as given.
    void socketFailedBox(const HIDSimulator& object, BoxOwner owner);
    // A reader thread's failure notice: the runtime object on the posted
    // JoystickId (nullptr when none) and the entry it was made from (-1 when
    // that entry is gone).
    std::shared_ptr<HIDSimulator> reportingDevice(std::uintptr_t joystickId, int& owner) const;

    PortSource& ports_;
    WindowView* view_ = nullptr;
    std::vector<DeviceEntry> entries_;
    int selectedIndex_ = -1;
    std::vector<std::wstring> portList_;
    bool trayIconAdded_ = false;
    bool restarting_ = false;  // checkPortsOnTimer is restarting devices
    std::uint64_t nextEntryKey_ = 1;
};

