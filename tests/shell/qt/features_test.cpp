// The real Qt window in English and Chinese and its live monitor, driven as
// a user drives them under the offscreen platform: the language button and
// tray item switch every caption, the layout follows the longer words, boxes
// speak the language, the choice is kept in the settings file and used at
// the next start; the monitor opens on the selected device by button or
// double-click, shows the keys, axes and bytes a pseudo-terminal sends and
// closes without touching the device.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "device/axis_shaping.h"
#include "device/hid_simulator.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "text/wide_text.h"
#include "shell/config_window.h"
#include "shell/monitor_layout.h"
#include "shell/device_ui_link.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/qt_window_view.h"
#include "shell/ui_text.h"
#include "tests/shell/qt/qt_window_fixture.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

using namespace qttest;
using tessaly::shell::qt::ConfigWindowWidget;
using tessaly::shell::qt::MonitorWindow;
using tessaly::shell::qt::QtWindowView;

namespace {

class QtFeaturesTest : public QtWindowFixture {
protected:
    void start(const std::string& settings = {}) { showWindow(settings); }
    QString text(int id) const { return QString::fromStdWString(view_.controlText(id)); }
    std::string cell(int row, int column) const {
        QTableWidgetItem* item = widget()->deviceList()->item(row, column);
        return item ? item->text().toStdString() : "";
    }
    std::string settingsWithPad() const {
        return "[General]\nVersion=1.0\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" +
               pty_.path() + "\nBaudRate=115200\nJoystickId=2\nInvertXAxis=1\n";
    }
    // Selects the first row and opens its monitor with the button.
    MonitorWindow* openMonitorOfFirstRow() {
        QTableWidget* list = widget()->deviceList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        click(IDC_OPEN_MONITOR);
        if (!waitUntil([&] { return view_.monitor() != nullptr && view_.monitor()->isVisible(); })) return nullptr;
        return view_.monitor();
    }
    template <typename T>
    T* monitorControl(int id) const {
        return view_.monitor() ? qobject_cast<T*>(view_.monitor()->control(id)) : nullptr;
    }
    // Every caption is wide enough for its words in the window's font.
    void expectCaptionsFit() const {
        for (int id : {IDC_CONNECTION_TYPE_LABEL, IDC_DEVICE_NAME_LABEL, IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL,
                       IDC_DEVICE_ID_LABEL, IDC_REFRESH_PORTS, IDC_ADD_DEVICE, IDC_APPLY_MODIFICATION,
                       IDC_DELETE_DEVICE, IDC_RELOAD_DEVICES, IDC_OPEN_MONITOR, IDC_SWITCH_LANGUAGE}) {
            QWidget* c = widget()->control(id);
            EXPECT_GE(c->width(), c->fontMetrics().horizontalAdvance(text(id))) << id << " " << text(id).toStdString();
            EXPECT_LE(c->geometry().right(), widget()->width()) << id;
        }
    }
};

TEST_F(QtFeaturesTest, LanguageButtonSwitchesEveryCaptionAndIsKept) {
    start(settingsWithPad());
    ASSERT_EQ(widget()->deviceList()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "串口");
    const QRect chineseList = widget()->deviceList()->geometry();
    EXPECT_EQ(settingsFile().find("Language="), std::string::npos);  // absent until chosen

    click(IDC_SWITCH_LANGUAGE);
    EXPECT_EQ(uiLanguage(), UiLanguage::English);
    EXPECT_EQ(text(IDC_CONNECTION_TYPE_LABEL), QStringLiteral("Connection:"));
    EXPECT_EQ(text(IDC_ADD_DEVICE), QStringLiteral("Add device"));
    EXPECT_EQ(text(IDC_SERIAL_GROUP), QStringLiteral("Serial port settings"));
    EXPECT_EQ(text(IDC_SWITCH_LANGUAGE), QStringLiteral("中文"));
    EXPECT_EQ(control<QComboBox>(IDC_CONNECTION_TYPE)->itemText(0), QStringLiteral("Serial port"));
    EXPECT_EQ(widget()->deviceList()->horizontalHeaderItem(4)->text(), QStringLiteral("Status"));
    EXPECT_EQ(cell(0, 1), "Serial port");
    EXPECT_EQ(cell(0, 4), "Loaded");
    EXPECT_EQ(widget()->deviceList()->geometry(), chineseList);
    expectCaptionsFit();
    EXPECT_NE(settingsFile().find("Language=en"), std::string::npos) << settingsFile();

    // A box in English, with English buttons.
    BoxAnswerer boxes;
    boxes.answer("OK");
    widget()->deviceList()->clearSelection();
    click(IDC_DELETE_DEVICE);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Please select a device first");
    EXPECT_EQ(boxes.seen()[0].caption, "Note");
    EXPECT_EQ(boxes.seen()[0].buttons, std::vector<std::string>{"OK"});

    // And back: the Chinese words at their fixed places.
    view_.trayLanguage();
    EXPECT_EQ(uiLanguage(), UiLanguage::Chinese);
    EXPECT_EQ(text(IDC_CONNECTION_TYPE_LABEL), QStringLiteral("连接类型:"));
    EXPECT_EQ(widget()->control(IDC_CONNECTION_TYPE_LABEL)->geometry(), QRect(25, 23, 80, 24));
    EXPECT_EQ(widget()->control(IDC_ADD_DEVICE)->geometry(), QRect(54, 280, 80, 28));
    EXPECT_EQ(cell(0, 4), "已加载");
    EXPECT_NE(settingsFile().find("Language=zh"), std::string::npos) << settingsFile();
    expectCaptionsFit();
}

TEST_F(QtFeaturesTest, SavedLanguageIsUsedAtStart) {
    start("[General]\nVersion=1.0\nLanguage=en\nDeviceCount=0\n");
    EXPECT_EQ(uiLanguage(), UiLanguage::English);
    EXPECT_EQ(text(IDC_DEVICE_NAME_LABEL), QStringLiteral("Device name:"));
    EXPECT_EQ(QString::fromStdWString(view_.title()), QStringLiteral("Tessaly"));
    expectCaptionsFit();
    // Saving the settings keeps the key.
    logic_.saveSettings();
    EXPECT_NE(settingsFile().find("Language=en"), std::string::npos) << settingsFile();
}

TEST_F(QtFeaturesTest, MonitorShowsWhatThePortSendsAndClosesWithoutSideEffects) {
    start(settingsWithPad());
    ASSERT_EQ(runtimeList().size(), 1u);
    const std::shared_ptr<HIDSimulator> device = runtimeList()[0];

    // Without a selection the monitor asks for one.
    BoxAnswerer boxes;
    boxes.answer("确定");
    click(IDC_OPEN_MONITOR);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "请先选择一个设备");
    EXPECT_EQ(view_.monitor(), nullptr);

    // A double-click on the row opens it.
    QTableWidget* list = widget()->deviceList();
    const QPoint rowCentre = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre);
    ASSERT_TRUE(waitUntil([&] { return view_.monitor() != nullptr && view_.monitor()->isVisible(); }));
    MonitorWindow* monitor = view_.monitor();
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("实时监视 - Pad"));

    // Inverted X (the device's setting): +50 % arrives as -63.
    const bool shown = waitUntil([&] {
        pty_.write("Key2 Pressed\nJoystick_X:50\nJoystick_Y:-100\n");
        return waitUntil([&] { return monitor->frame().keys[1] && monitor->frame().x == -63; }, 500);
    });
    ASSERT_TRUE(shown);
    const MonitorFrame& frame = monitor->frame();
    EXPECT_TRUE(frame.running);
    EXPECT_FALSE(frame.keys[0]);
    EXPECT_EQ(frame.y, -127);
    EXPECT_EQ(frame.axesText.find(L"X: -63  Y: -127"), 0u) << toUtf8(frame.axesText);
    ASSERT_GE(frame.lines.size(), 4u);
    EXPECT_EQ(frame.lines[2], L"校验错误的帧: 0");
    // The last bytes as hexadecimal: "Key2" is 4B 65 79 32.
    EXPECT_NE(frame.recentHex.find(L"4B 65 79 32"), std::wstring::npos) << toUtf8(frame.recentHex);
    EXPECT_NE(monitor->findChild<QPlainTextEdit*>()->toPlainText().indexOf(QStringLiteral("4B 65 79 32")), -1);
    // The dot of the cross sits left of the centre (X negative) and at the top (Y at -127).
    EXPECT_LT(monitor->dotCentre().x(), monitor->crossRect().center().x());
    EXPECT_LT(monitor->dotCentre().y(), monitor->crossRect().center().y() - 60);
    // The status cell's tooltip is untouched by the monitor.
    EXPECT_EQ(list->item(0, 4)->toolTip(), QString());

    // Closed by the user: the device no longer keeps bytes, nothing else changes.
    monitor->close();
    ASSERT_TRUE(waitUntil([&] { return view_.monitor() == nullptr; }));
    ASSERT_EQ(runtimeList().size(), 1u);
    EXPECT_EQ(runtimeList()[0], device);
    pty_.write("Key3 Pressed\n");
    ASSERT_TRUE(waitUntil([&] { return device->inputSnapshot().keys[2]; }));
    EXPECT_EQ(device->inputSnapshot().recentLength, 0u);
    EXPECT_EQ(cell(0, 4), "已加载");
}

// The shaping fields sit right of the cross and the figures, at the places
// both toolkits share, take what their numbers can be, are walked by Tab
// row by row and then the buttons, and speak the window's language.
TEST_F(QtFeaturesTest, MonitorHoldsTheShapingFieldsBesideTheCross) {
    start(settingsWithPad());
    MonitorWindow* monitor = openMonitorOfFirstRow();
    ASSERT_NE(monitor, nullptr);
    for (const ControlPlace& place : monitor_layout::kShapingPlaces) {
        QWidget* c = monitor->control(place.id);
        ASSERT_NE(c, nullptr) << place.id;
        EXPECT_EQ(c->geometry(), QRect(place.x, place.y, place.width, place.height)) << place.id;
        EXPECT_GT(c->geometry().left(), monitor->crossRect().right()) << place.id;
        EXPECT_LE(c->geometry().right(), monitor->width()) << place.id;
    }
    const std::pair<int, const char*> captions[] = {
        {IDC_DEAD_ZONE_X_LABEL, "死区X(%):"},
        {IDC_DEAD_ZONE_Y_LABEL, "死区Y(%):"},
        {IDC_CENTER_X_LABEL, "中心X:"},
        {IDC_CENTER_Y_LABEL, "中心Y:"},
        {IDC_INPUT_TIMEOUT_LABEL, "输入超时(ms):"},
        {IDC_MONITOR_APPLY, "应用"},
        {IDC_MONITOR_CANCEL, "取消"},
    };
    for (const auto& [id, caption] : captions) EXPECT_EQ(text(id), QString::fromUtf8(caption)) << id;

    // The centre trims take a leading minus sign as well; nowhere else.
    const std::pair<int, const char*> typed[] = {
        {IDC_DEAD_ZONE_X, "123"}, {IDC_DEAD_ZONE_Y, "123"},   {IDC_CENTER_X, "-123"},
        {IDC_CENTER_Y, "-123"},   {IDC_INPUT_TIMEOUT, "123"},
    };
    for (const auto& [id, kept] : typed) {
        QLineEdit* edit = monitorControl<QLineEdit>(id);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("-1a2-b3 "));
        EXPECT_EQ(edit->text(), QString::fromUtf8(kept)) << id;
    }

    QWidget* from = monitor->control(IDC_DEAD_ZONE_X);
    for (int id :
         {IDC_DEAD_ZONE_Y, IDC_CENTER_X, IDC_CENTER_Y, IDC_INPUT_TIMEOUT, IDC_MONITOR_APPLY, IDC_MONITOR_CANCEL}) {
        from = from->nextInFocusChain();
        while (from->focusPolicy() == Qt::NoFocus || !from->isVisible()) from = from->nextInFocusChain();
        EXPECT_EQ(from, monitor->control(id)) << id;
    }

    click(IDC_SWITCH_LANGUAGE);
    EXPECT_EQ(text(IDC_INPUT_TIMEOUT_LABEL), QStringLiteral("Input timeout (ms):"));
    EXPECT_EQ(text(IDC_MONITOR_APPLY), QStringLiteral("Apply"));
    EXPECT_EQ(text(IDC_MONITOR_CANCEL), QStringLiteral("Cancel"));
    for (const auto& [id, caption] : captions) {
        QWidget* c = monitor->control(id);
        EXPECT_GE(c->width(), c->fontMetrics().horizontalAdvance(text(id))) << id << " " << text(id).toStdString();
    }
}

// Without a saved size the window is 480 x 590; a height above that, such as
// the 660 a previous version saved, is the user's: kept, and saved again,
// with the controls at their places.
TEST_F(QtFeaturesTest, WindowOpensAtTheDefaultSizeWithoutASavedOne) {
    start();
    const std::optional<ScreenRect> rect = view_.windowRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right - rect->left, 480);
    EXPECT_EQ(rect->bottom - rect->top, 590);
    logic_.saveSettings();
    EXPECT_NE(settingsFile().find("Height=590"), std::string::npos) << settingsFile();
}

TEST_F(QtFeaturesTest, AHeightSavedAboveTheMinimumIsKept) {
    start("[General]\nVersion=1.0\nDeviceCount=0\n[Window]\nPosX=100\nPosY=120\nWidth=480\nHeight=660\n");
    const std::optional<ScreenRect> rect = view_.windowRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right - rect->left, 480);
    EXPECT_EQ(rect->bottom - rect->top, 660);
    EXPECT_EQ(widget()->control(IDC_DEVICE_LIST)->geometry(), QRect(25, 323, 415, 200));
    logic_.saveSettings();
    EXPECT_NE(settingsFile().find("Height=660"), std::string::npos) << settingsFile();
}

TEST_F(QtFeaturesTest, MonitorFollowsTheLanguageAndADeletedDevice) {
    start(settingsWithPad());
    QTableWidget* list = widget()->deviceList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    click(IDC_OPEN_MONITOR);
    ASSERT_TRUE(waitUntil([&] { return view_.monitor() != nullptr; }));
    click(IDC_SWITCH_LANGUAGE);
    ASSERT_TRUE(waitUntil([&] { return view_.monitor()->windowTitle() == QStringLiteral("Live monitor - Pad"); }));

    // Deleting the device closes its monitor.
    BoxAnswerer boxes;
    boxes.answer("Yes");
    click(IDC_DELETE_DEVICE);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Delete device 'Pad'?");
    EXPECT_TRUE(waitUntil([&] { return view_.monitor() == nullptr; }));
}

// The shaping fields typed into the monitor and applied: the device restarts
// with them, its reports are shaped, and the settings file keeps them;
// Cancel puts the stored values back.
TEST_F(QtFeaturesTest, ShapingTypedIntoTheMonitorShapesTheReportsAndIsSaved) {
    start(settingsWithPad());
    ASSERT_EQ(runtimeList().size(), 1u);
    ASSERT_NE(openMonitorOfFirstRow(), nullptr);
    ASSERT_EQ(logic_.selectedIndex(), 0);
    EXPECT_EQ(text(IDC_DEAD_ZONE_X), QStringLiteral("0"));  // the file has none of the keys

    const std::pair<int, const char*> typed[] = {
        {IDC_DEAD_ZONE_X, "20"}, {IDC_DEAD_ZONE_Y, "20"}, {IDC_CENTER_X, "-10"}, {IDC_INPUT_TIMEOUT, "60000"}};
    for (const auto& [id, value] : typed) {
        QLineEdit* edit = monitorControl<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(value));
    }
    BoxAnswerer boxes;
    boxes.answer("确定");
    QTest::mouseClick(monitorControl<QPushButton>(IDC_MONITOR_APPLY), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "设备参数已更新");

    const std::string saved = settingsFile();
    for (const char* line : {"DeadZoneX=20", "DeadZoneY=20", "CenterX=-10", "InputTimeoutMs=60000"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    EXPECT_EQ(saved.find("CenterY="), std::string::npos) << saved;

    // Typed but not applied: Cancel shows what is stored.
    QLineEdit* deadZoneX = monitorControl<QLineEdit>(IDC_DEAD_ZONE_X);
    deadZoneX->selectAll();
    QTest::keyClicks(deadZoneX, QStringLiteral("45"));
    QTest::mouseClick(monitorControl<QPushButton>(IDC_MONITOR_CANCEL), Qt::LeftButton);
    EXPECT_EQ(deadZoneX->text(), QStringLiteral("20"));
    EXPECT_EQ(boxes.seen().size(), 1u);

    // +50 % on X (raw 63) with the trim and dead zone, then inverted (the
    // device's setting); +10 % on Y (raw 12) lies inside Y's dead zone.
    const std::int32_t x = mapAxisToReport(-shapeAxis(63, {-10, 20}));
    const std::int32_t y = mapAxisToReport(shapeAxis(12, {0, 20}));
    ASSERT_NE(x, mapAxisToReport(-63));
    EXPECT_EQ(y, mapAxisToReport(0));
    const std::string report = "UpdateVJD 2 device=2 x=" + std::to_string(x) + " y=" + std::to_string(y) + " ";
    const bool shaped = waitUntil([&] {
        pty_.write("Joystick_X:50\nJoystick_Y:10\n");
        return waitUntil([&] { return readFile(dir_ / "vjoy.log").find(report) != std::string::npos; }, 500);
    });
    EXPECT_TRUE(shaped) << report << "\n" << readFile(dir_ / "vjoy.log");
}

}  // namespace
