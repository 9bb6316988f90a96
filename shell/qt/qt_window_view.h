// The configuration window on Qt Widgets: implements WindowView for the
// shell logic (ConfigWindow). Feeds the
// logic with the window's events (buttons, list selection, close, move,
// timers, tray, posted messages) and runs its message boxes. Also owns the
// program's one way out: requestExit() closes open boxes and then takes the
// tray's exit command, whatever asked for it (menu, closing the window with no
// tray, SIGTERM/SIGINT).
// Lives on the user-interface thread; postMessage may be called from any
// thread. Must outlive every runtime object (reader threads post through it).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "shell/qt/config_window_widget.h"
#include "shell/qt/message_boxes.h"
#include "shell/qt/diagnostics_window.h"
#include "shell/qt/monitor_window.h"
#include "shell/qt/tray.h"
#include "shell/window_view.h"

class QTimer;

namespace tessaly::shell {

class ConfigWindow;

}  // namespace tessaly::shell

namespace tessaly::shell::qt {

class QtWindowView : public QObject, public WindowView {
    Q_OBJECT
public:
    explicit QtWindowView(ConfigWindow& logic, QObject* parent = nullptr);
    ~QtWindowView() override;

    // Window creation: builds the hidden window, binds it to the logic and
    // runs the logic's creation (ports, geometry, device load).
    void create(const QIcon& icon);

    // The window widget; null once destroyed.
    ConfigWindowWidget* widget() const { return widget_; }

    // No notification area: closing the window ends the program (after
    // saving) instead of hiding it.
    void setClosingExits(bool on) { closingExits_ = on; }

    // Ends the program by the tray's exit path once no message box is open;
    // open boxes are answered No/OK first. Safe to call repeatedly.
    void requestExit();
    bool exitRequested() const { return exitRequested_; }

    // Another start wants the window: restore it when minimised and raise it;
    // a hidden window stays hidden.
    void bringUpForOtherStart();

    // Tray events.
    void trayOpen();
    void trayDoubleClick();
    void trayLanguage();
    void trayDiagnostics();

    MessageBoxes& boxes() { return boxes_; }

    // The tray icon that carries notifications while the window is hidden
    // (null: none).
    void setTray(Tray* tray) { tray_ = tray; }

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
    void setDeviceRowNote(int row, const std::wstring& note) override;
    int deviceRowCount() const override;
    DeviceRow deviceRow(int row) const override;
    int selectedDeviceRow() const override;
    void selectDeviceRow(int row) override;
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
    void postMessage(unsigned message, std::uintptr_t wParam) override;
    void showTrayNotification(const std::wstring& title, const std::wstring& text) override;
    int textWidth(const std::wstring& text) const override;
    void placeControl(int id, int x, int y, int width, int height) override;
    void languageChanged() override;
    void showMonitor() override;
    void closeMonitor() override;
    bool isMonitorShown() const override;
    void setMonitorFrame(const MonitorFrame& frame) override;
    void showDiagnostics(const std::string& report) override;
    std::vector<std::string> monitorDescriptions() const override;

    // The diagnostic report's window; null until first shown.
    DiagnosticsWindow* diagnostics() const { return diagnostics_; }

    // The monitor window; null while closed.
    MonitorWindow* monitor() const { return monitor_; }

private:
    void onWidgetClose();
    void finishExit();

    ConfigWindow& logic_;
    QPointer<ConfigWindowWidget> widget_;
    QPointer<ConfigWindowWidget> dying_;
    MessageBoxes boxes_;
    QHash<unsigned, QTimer*> timers_;
    QPointer<Tray> tray_;
    QPointer<MonitorWindow> monitor_;
    QPointer<DiagnosticsWindow> diagnostics_;
    bool closingExits_ = false;
    bool exitRequested_ = false;
    bool exitDone_ = false;
};

}  // namespace tessaly::shell::qt
