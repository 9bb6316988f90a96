// The diagnostic report's window in the real Qt window under the offscreen
// platform: opened by its button in the bottom strip and by the tray item,
// read-only, showing the running device's figures and the line read back
// from the driver; its copy button puts the whole report on the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "device/runtime_list.h"
#include "tests/shell/qt/qt_window_fixture.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

using namespace qttest;
using tessaly::shell::qt::DiagnosticsWindow;

namespace {

class QtDiagnosticsTest : public QtWindowFixture {
protected:
    std::string settingsWithPad() const {
        return "[General]\nVersion=1.0\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
               pty_.path() + "\nBaudRate=115200\nJoystickId=2\n";
    }
    DiagnosticsWindow* shownReport() {
        EXPECT_TRUE(waitUntil([&] { return view_.diagnostics() != nullptr && view_.diagnostics()->isVisible(); }));
        return view_.diagnostics();
    }
    static bool has(const QString& text, const char* part) { return text.contains(QString::fromUtf8(part)); }
};

TEST_F(QtDiagnosticsTest, ButtonOpensTheReportAndCopyPutsItOnTheClipboard) {
    showWindow(settingsWithPad());
    ASSERT_EQ(runtimeList().size(), 1u);
    const auto device = runtimeList()[0];
    const std::string line = "Key1 Pressed\n";
    ASSERT_TRUE(waitUntil([&] {
        pty_.write(line);
        return waitUntil([&] { return device->inputSnapshot().keys[0]; }, 500);
    }));

    // The button sits in the strip below the list, right of the monitor's.
    QPushButton* button = control<QPushButton>(IDC_OPEN_DIAGNOSTICS);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("诊断信息"));
    const QRect monitorButton = widget()->control(IDC_OPEN_MONITOR)->geometry();
    EXPECT_EQ(button->geometry().top(), monitorButton.top());
    EXPECT_GT(button->geometry().left(), monitorButton.right());
    EXPECT_LE(button->geometry().right(), widget()->control(IDC_SWITCH_LANGUAGE)->geometry().left());

    click(IDC_OPEN_DIAGNOSTICS);
    DiagnosticsWindow* window = shownReport();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("诊断信息"));
    EXPECT_TRUE(window->textView()->isReadOnly());
    const QString report = window->report();
    EXPECT_TRUE(has(report, "Report made: from the running program")) << report.toStdString();
    EXPECT_TRUE(has(report, "  2: owned by this process, X yes, Y yes, buttons 8, held by this process yes"))
        << report.toStdString();
    EXPECT_TRUE(has(report, "  load status: loaded\n  reader: running, status: ")) << report.toStdString();
    EXPECT_TRUE(has(report, "    read back from the driver: 115200 baud, 8 data bits, parity N, 1 stop bit(s)"))
        << report.toStdString();
    EXPECT_TRUE(has(report, "bytes read ")) << report.toStdString();
    EXPECT_TRUE(has(report, "Monitors:\n  ")) << report.toStdString();

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window->copyButton(), Qt::LeftButton);
    EXPECT_EQ(window->copyButton()->text(), QStringLiteral("复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    // Looking changed nothing: the device still runs on its joystick.
    ASSERT_EQ(runtimeList().size(), 1u);
    EXPECT_EQ(runtimeList()[0], device);
    EXPECT_TRUE(device->isRunning());
}

TEST_F(QtDiagnosticsTest, TrayItemOpensTheReportWhileTheWindowIsHiddenAndItFollowsTheLanguage) {
    showWindow();
    view_.hideWindow();
    view_.trayDiagnostics();
    DiagnosticsWindow* window = shownReport();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(widget()->isVisible());
    EXPECT_TRUE(has(window->report(), "- No device is configured.\n")) << window->report().toStdString();

    logic_.switchLanguage();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Diagnostics"));
    EXPECT_EQ(window->copyButton()->text(), QStringLiteral("Copy"));
    // The report itself is English whatever the window's language.
    view_.trayDiagnostics();
    EXPECT_TRUE(has(window->report(), "Window language: English")) << window->report().toStdString();
}

}  // namespace
