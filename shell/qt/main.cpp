// Entry point of tessaly on Linux: one instance per user, the configuration
// window (hidden while a tray holds the icon), the tray icon, the event loop,
// and the shutdown in its fixed order.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "device/device_ui.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/config_window.h"
#include "shell/debug_output.h"
#include "shell/device_ui_link.h"
#include "shell/diagnostic_collect.h"
#include "shell/ui_text.h"
#include "shell/port_source.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/diagnostics_window.h"
#include "shell/qt/exit_signals.h"
#include "shell/qt/qt_window_view.h"
#include "shell/qt/single_instance.h"
#include "shell/qt/tray.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

namespace {

// How long a second start waits for the first to take its request.
constexpr int kNotifyTimeoutMs = 3000;

bool multipleInstancesAllowed() {
    // The config.ini beside the program, not the settings file.
    return getPrivateProfileInt(L"General", L"AllowMultiInstance", 0, programConfigPath()) != 0;
}

// No display at all (a headless machine, a service): run on the offscreen
// platform, so the devices are still bridged, instead of failing to start.
void chooseOffscreenWhenHeadless() {
    const bool headless = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The single-instance lock: nullopt when another instance runs (it has been
// asked to show itself); a null lock when several instances are allowed or
// the lock cannot be made.
std::optional<std::unique_ptr<SingleInstance>> lockInstance() {
    if (multipleInstancesAllowed()) return std::unique_ptr<SingleInstance>{};
    auto instance = std::make_unique<SingleInstance>(SingleInstance::defaultFolder());
    switch (instance->acquire()) {
    case SingleInstance::Outcome::AlreadyRunning:
        instance->notifyRunning(kNotifyTimeoutMs);
        return std::nullopt;
    case SingleInstance::Outcome::Unavailable:
        debugOutput(L"无法创建单实例锁，继续运行: " + instance->lockPath().toStdWString());
        instance.reset();
        break;
    case SingleInstance::Outcome::Acquired:
        break;
    }
    return instance;
}

// The tray icon's menu and clicks go to the window; without a notification
// area (many desktops, headless runs) the window is the program's only face,
// so it is shown, and closing it ends the program after saving.
void addTray(Tray& tray, QtWindowView& view, ConfigWindow& logic) {
    QObject::connect(&tray, &Tray::openRequested, &view, [&view] { view.trayOpen(); });
    QObject::connect(&tray, &Tray::exitRequested, &view, [&view] { view.requestExit(); });
    QObject::connect(&tray, &Tray::languageRequested, &view, [&view] { view.trayLanguage(); });
    QObject::connect(&tray, &Tray::diagnosticsRequested, &view, [&view] { view.trayDiagnostics(); });
    QObject::connect(&tray, &Tray::doubleClicked, &view, [&view] { view.trayDoubleClick(); });
    if (tray.add()) {
        logic.setTrayIconAdded(true);
        view.setTray(&tray);
    } else {
        // No notification area (many desktops, headless runs): the window is
        // the program's only face, so it is shown, and closing it ends the
        // program after saving.
        debugOutput(L"没有系统托盘，显示配置窗口");
        view.setClosingExits(true);
        logic.showAndRaise();
    }
}

bool diagnoseRequested(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--diagnose") == 0) return true;
    return false;
}

// `tessaly --diagnose`: the report on standard output, made by looking only.
// No instance lock (a running instance keeps its devices), no window, no
// device started, no setting written, no joystick acquired.
int printDiagnosticReport() {
    DiagnosticFace face;
    face.mode = "tessaly --diagnose (a separate process; a running instance is not touched)";
    face.monitors = screenDescriptions();
    const std::string report = standaloneDiagnosticReport(face);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    chooseOffscreenWhenHeadless();
    QApplication app(argc, argv);
    if (diagnoseRequested(argc, argv)) return printDiagnosticReport();
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    // The window hides instead of closing; only the exit command ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything can wait on the user: a log-out or Ctrl-C must end the
    // program through the same path as the exit command, settings saved.
    ExitSignals exitSignals;

    std::optional<std::unique_ptr<SingleInstance>> locked = lockInstance();
    if (!locked) return 0;
    std::unique_ptr<SingleInstance> instance = std::move(*locked);

    const QIcon icon = appIcon();
    QApplication::setWindowIcon(icon);

    std::unique_ptr<PortSource> ports = makeSystemPortSource();
    auto logic = std::make_unique<ConfigWindow>(*ports);
    auto view = std::make_unique<QtWindowView>(*logic);
    // Reader threads post through this link; it stays registered until every
    // runtime object has stopped.
    DeviceUiLink deviceUi;
    deviceUi.attach(view.get());
    setDeviceUi(&deviceUi);
    // Connected before the window is created: creation loads the devices and
    // may already wait in a message box.
    QObject::connect(&exitSignals, &ExitSignals::exitRequested, view.get(), [&view](int) { view->requestExit(); });
    view->create(icon);

    // From here on a later start reaches this one and exits.
    if (instance) {
        QObject::connect(instance.get(), &SingleInstance::raiseRequested, view.get(),
                         [&view] { view->bringUpForOtherStart(); });
        instance->listen();
    }

    auto tray = std::make_unique<Tray>(icon);
    addTray(*tray, *view, *logic);

    const int exitCode = QApplication::exec();

    // Shutdown, in this order: settings; every runtime object stopped and
    // released (their reader threads joined, vJoy devices given back); the
    // tray icon; the window and its object; the vJoy library; the lock.
    logic->saveSettings();
    clearRuntimeList();
    tray.reset();
    setDeviceUi(nullptr);
    deviceUi.attach(nullptr);
    logic->attachView(nullptr);
    view.reset();
    logic.reset();
    releaseVJoyLibrary();
    instance.reset();
    return exitCode;
}
