// The configuration window on plain Win32: implements WindowView for the
// shell logic (ConfigWindow). Registers the window class
// "TessalyConfigWindow", creates the hidden window with its child controls,
// and its window procedure is the program's dispatcher: it feeds the logic
// with creation, destruction, close, move, commands, list selection, timer,
// tray and reader-thread messages.
// Lives on the user-interface thread; postMessage may be called from any
// thread. Must outlive every runtime object (reader threads post through it).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "shell/win32/diagnostics_window.h"
#include "shell/win32/monitor_window.h"
#include "shell/window_view.h"

namespace tessaly::shell {

class ConfigWindow;

inline constexpr wchar_t kConfigWindowClass[] = L"TessalyConfigWindow";

// The screen's dots per inch (96 where it cannot be read).
unsigned screenDpi();
// One line per monitor: its device name, size, position and DPI.
std::vector<std::string> describeMonitors();
// How the process is DPI-aware, in words.
std::string dpiAwarenessText();

// MessageBoxW's flags for a box; one without an owner stays in front
// (MB_TOPMOST | MB_SETFOREGROUND).
UINT messageBoxFlags(BoxIcon icon, BoxButtons buttons, bool owned);

// wanted when a monitor shows part of it, else a rectangle of its size
// centred in the primary monitor's work area.
RECT rectOnAMonitor(const RECT& wanted);

class Win32WindowView final : public WindowView {
public:
    Win32WindowView(ConfigWindow& logic, HINSTANCE instance);
    ~Win32WindowView() override;
    Win32WindowView(const Win32WindowView&) = delete;
    Win32WindowView& operator=(const Win32WindowView&) = delete;

    // Window creation: registers the class (with these icons), creates the
    // hidden window (kWindowWidth x kWindowHeight) and its controls (both scaled by the monitor's
    // DPI over 96), binds the logic and runs its
    // creation (ports, geometry, vJoy library, device load). False when the
    // class or the window cannot be made.
    bool create(HICON largeIcon, HICON smallIcon);

    // The window; null before creation and once destroyed.
    HWND handle() const { return window_.load(std::memory_order_acquire); }

    // What a right-click on the tray icon runs (the tray's popup menu).
    void setTrayMenuHandler(std::function<void()> handler) { trayMenu_ = std::move(handler); }
    // Keyboard navigation of the form: Tab and Shift+Tab through the inputs
    // and buttons, Esc hides the window. The message loop offers every
    // message here first; true: handled, not to be dispatched.
    bool handleDialogKey(MSG& message);

    // What the window runs when Explorer announces a new taskbar (the
    // registered "TaskbarCreated" message): the tray icon added again.
    void setTaskbarCreatedHandler(std::function<void()> handler) { taskbarCreatedHandler_ = std::move(handler); }

    // The DPI the window's controls are laid out for (96 until created).
    unsigned dpi() const { return dpi_; }

    // What showTrayNotification runs (the tray icon's balloon); none: nothing shown.
    using TrayNotificationHandler = std::function<void(const std::wstring& title, const std::wstring& text)>;
    void setTrayNotificationHandler(TrayNotificationHandler handler) { trayNotification_ = std::move(handler); }

    // ---- WindowView ----
    BoxAnswer messageBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon, BoxButtons buttons,
                         BoxOwner owner) override;
    void setControlText(int id, const std::wstring& text) override;
    std::wstring controlText(int id) const override;
    void clearComboItems(int id) override;
    void addComboItem(int id, const std::wstring& text) override;
    int comboItemCount(int id) const override;
    std::wstring comboItemText(int id, int index) const override;
    void removeComboItem(int id, int index) override;
    int comboSelection(int id) const override;
    void setComboSelection(int id, int index) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    void setControlVisible(int id, bool visible) override;
    bool isControlVisible(int id) const override;
    void clearDeviceRows() override;
    void addDeviceRow(const DeviceRow& cells) override;
    int deviceRowCount() const override;
    DeviceRow deviceRow(int row) const override;
    void showDiagnostics(const std::string& report) override;
    std::vector<std::string> monitorDescriptions() const override;
    DiagnosticWindows windowsFigures() const override;
    int selectedDeviceRow() const override;
    void selectDeviceRow(int row) override;
    void setDeviceRowNote(int row, const std::wstring& note) override;
    int deviceListColumnCount() const override;
    void setDeviceListColumns(const std::vector<ListColumn>& columns) override;
    void setTitle(const std::wstring& title) override;
    std::wstring title() const override;
    void showWindow() override;
    void hideWindow() override;
    void raiseWindow() override;
    bool isWindowVisible() const override;
    std::optional<ScreenRect> windowRect() const override;
    void placeWindow(std::optional<int> left, std::optional<int> top, int width, int height) override;
    void destroyWindow() override;
    void postQuit(int exitCode) override;
    void startTimer(unsigned id, unsigned milliseconds) override;
    void stopTimer(unsigned id) override;
    void showTrayNotification(const std::wstring& title, const std::wstring& text) override;
    void postMessage(unsigned message, std::uintptr_t wParam) override;
    int textWidth(const std::wstring& text) const override;
    void placeControl(int id, int x, int y, int width, int height) override;
    void languageChanged() override;
    void showMonitor() override;
    void closeMonitor() override;
    bool isMonitorShown() const override;
    void setMonitorFrame(const MonitorFrame& frame) override;

    // The monitor window (its handle is null while closed).
    const Win32MonitorWindow& monitor() const { return monitor_; }

    // The diagnostic report's window (its handle is null until first shown).
    const Win32DiagnosticsWindow& diagnostics() const { return diagnostics_; }
    // How many tries the tray icon took to appear, for the report (Explorer's
    // restarts the window counts itself).
    void noteTrayAttempts(int attempts) { trayAttempts_ = attempts; }

    // What languageChanged runs besides (the tray menu's texts).
    void setLanguageChangedHandler(std::function<void()> handler) { languageChanged_ = std::move(handler); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Handles one message; false sends it on to the default procedure.
    bool dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void createChildControls(HWND window);
    // Gives every control the font for dpi_ (the stock GUI font at the screen's DPI).
    void applyFont();
    // WM_DPICHANGED: controls, columns and font rescaled, the window moved to
    // the system's suggested rectangle.
    void onDpiChanged(unsigned dpi, const RECT& suggested);
    HWND control(int id) const;
    HWND deviceList() const { return control(IDC_DEVICE_LIST); }
    // LVN_GETINFOTIP of the device list: the row's note as its tooltip.
    void answerInfoTip(NMLVGETINFOTIPW& tip) const;

    // Rows and selections changed by the logic are not user selections.
    class ListEventsMuted;

    ConfigWindow& logic_;
    HINSTANCE instance_;
    // Written on the user-interface thread, read by posting reader threads.
    std::atomic<HWND> window_{nullptr};
    int listEventsMuted_ = 0;  // user-interface thread
    std::function<void()> trayMenu_;
    TrayNotificationHandler trayNotification_;
    std::function<void()> languageChanged_;
    Win32MonitorWindow monitor_;
    Win32DiagnosticsWindow diagnostics_;
    int trayAttempts_ = 0;
    int explorerRestarts_ = 0;
    // Note of each device-list row, by row (user-interface thread); the
    // rows are only ever cleared and appended, so this follows them.
    std::vector<std::wstring> rowNotes_;
    // Child controls in table order, the DPI they are laid out for, and the
    // font made for it (null: the stock font).
    std::vector<HWND> controls_;
    unsigned dpi_ = 96;
    HFONT font_ = nullptr;
    const UINT taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    std::function<void()> taskbarCreatedHandler_;
};

}  // namespace tessaly::shell
