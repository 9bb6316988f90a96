// The real Qt configuration window, driven as a user drives it: controls with
// their texts, places and sizes, serial/UDP switching, digits-only boxes, a
// click through Add on a pseudo-terminal with the fake vJoy library, a
// selection and a delete with its question, a reader thread's notice arriving
// as a queued call, the message boxes' buttons and icons, and the geometry
// measure. Runs under the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "shell/config_window.h"
#include "shell/debug_output.h"
#include "shell/device_ui_link.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/exit_signals.h"
#include "shell/qt/qt_window_view.h"
#include "shell/qt/tray.h"
#include "shell/ui_text.h"
#include "tests/shell/qt/qt_window_fixture.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

using namespace qttest;
using tessaly::shell::qt::ConfigWindowWidget;
using tessaly::shell::qt::MessageBoxes;
using tessaly::shell::qt::QtWindowView;

namespace {

// Each test starts from a fresh settings folder with no settings file, so the form shows its
// defaults, the device list is empty, and the pseudo-terminal is the second of the two listed
// ports.
class QtWindowTest : public QtWindowFixture {
protected:
    void SetUp() override {
        QtWindowFixture::SetUp();
        showWindow();
    }
    // setCurrentIndex alone does not emit activated, which Qt only sends for a user's choice.
    // Emitting it by hand gives the view the same signal a real pick would, so the serial and UDP
    // groups switch as they would for a user.
    void chooseConnectionType(int index) {
        auto* combo = control<QComboBox>(IDC_CONNECTION_TYPE);
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // what a choice from the drop-down reports
    }
    // A cell with no item reads as an empty string rather than dereferencing null, so a whole row
    // can be compared with one vector column by column.
    std::vector<std::string> row(int r) const {
        std::vector<std::string> cells;
        QTableWidget* list = widget()->deviceList();
        for (int c = 0; c < list->columnCount(); ++c)
            cells.push_back(list->item(r, c) ? list->item(r, c)->text().toStdString() : "");
        return cells;
    }
};

// One control's id, its text in the default Chinese interface, and its geometry inside the window.
struct Placed {
    int id;
    const char* text;
    QRect rect;
};

// The four action buttons sit at y 280, 92 apart (80 wide plus 12 of gap): 54, 146, 238, 330. The
// last ends at 410, leaving 54 on the right as on the left. The serial and UDP groups share one
// rectangle because only one of them is shown at a time.
TEST_F(QtWindowTest, EveryControlHasItsTextPlaceAndSize) {
    const Placed table[] = {
        {IDC_DEVICE_NAME, "Corvel", {115, 55, 325, 24}},
        {IDC_SERIAL_GROUP, "串口设置", {25, 90, 415, 100}},
        {IDC_SERIAL_PORT_LABEL, "串口号:", {35, 123, 70, 24}},
        {IDC_REFRESH_PORTS, "刷新", {365, 120, 70, 24}},
        {IDC_BAUD_RATE_LABEL, "波特率:", {35, 158, 70, 24}},
        {IDC_UDP_GROUP, "UDP设置", {25, 90, 415, 100}},
        {IDC_UDP_PORT_LABEL, "端口:", {35, 123, 70, 24}},
        {IDC_UDP_PORT, "5000", {115, 120, 325, 24}},
        {IDC_DEVICE_ID, "1", {115, 200, 325, 24}},
        {IDC_INVERT_X, "反转X轴", {115, 235, 152, 24}},
        {IDC_INVERT_Y, "反转Y轴", {277, 235, 162, 24}},
        {IDC_ADD_DEVICE, "添加设备", {54, 280, 80, 28}},
        {IDC_APPLY_MODIFICATION, "应用修改", {146, 280, 80, 28}},
        {IDC_DELETE_DEVICE, "删除设备", {238, 280, 80, 28}},
        {IDC_RELOAD_DEVICES, "重新加载", {330, 280, 80, 28}},
        {IDC_DEVICE_LIST, "", {25, 323, 415, 200}},
        // The strip below the list, inside the 551 of client area.
        {IDC_OPEN_MONITOR, "实时监视", {25, 526, 80, 23}},
        {IDC_SWITCH_LANGUAGE, "English", {360, 526, 80, 23}},
    };
    for (const Placed& p : table) {
        // The trace names the id in any failure below. The ASSERT ends the test at the first id
        // that has no widget, before geometry() is called on null.
        SCOPED_TRACE(p.id);
        QWidget* c = widget()->control(p.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), p.rect);
        // controlText gives a wide string, so the UTF-8 literal is converted through QString
        // before comparing.
        EXPECT_EQ(view_.controlText(p.id), QString::fromUtf8(p.text).toStdWString());
    }
    // The shaping fields live in the monitor window, not here.
    for (int id : {IDC_DEAD_ZONE_X, IDC_DEAD_ZONE_X_LABEL, IDC_INPUT_TIMEOUT, IDC_INPUT_TIMEOUT_LABEL})
        EXPECT_EQ(widget()->control(id), nullptr) << id;

    // Combo boxes: place and width; the height is that of the closed box.
    const std::pair<int, QRect> combos[] = {{IDC_CONNECTION_TYPE, {115, 20, 325, 24}},
                                            {IDC_SERIAL_PORT, {115, 120, 245, 24}},
                                            {IDC_BAUD_RATE, {115, 155, 325, 24}}};
    // The serial port box is 245 wide, so it ends at 360, leaving 5 pixels before Refresh at 365.
    for (const auto& [id, rect] : combos) EXPECT_EQ(control<QComboBox>(id)->geometry(), rect) << id;

    // Labels without an id, by their text.
    std::map<QString, QRect> labels;
    // Labels are keyed by text. A text that is not found yields an empty QRect from operator[], so
    // the check fails instead of throwing.
    for (QLabel* l : widget()->findChildren<QLabel*>()) labels[l->text()] = l->geometry();
    EXPECT_EQ(labels[QStringLiteral("连接类型:")], QRect(25, 23, 80, 24));
    EXPECT_EQ(labels[QStringLiteral("设备名称:")], QRect(25, 58, 80, 24));
    EXPECT_EQ(labels[QStringLiteral("设备ID:")], QRect(25, 203, 80, 24));
    // This covers every QLabel in the window, with or without an id.
    for (QLabel* l : widget()->findChildren<QLabel*>())
        EXPECT_TRUE(l->alignment() & Qt::AlignRight) << l->text().toStdString();
}

TEST_F(QtWindowTest, WindowIsTessalyAndCannotBeResized) {
    EXPECT_EQ(widget()->windowTitle(), QStringLiteral("Tessaly"));
    // The client area that a Win32 window of 480 x 590 has inside its frame,
    // so the right margin equals the left one.
    EXPECT_EQ(widget()->size(), QSize(464, 551));
    // QRect::right() is left + width - 1, hence the extra 1. The list spans 25 to 439, so the
    // right margin is 464 - 439 - 1 = 24 against a left margin of 25, within the tolerance of 1.
    const QRect list = widget()->control(IDC_DEVICE_LIST)->geometry();
    EXPECT_LE(std::abs((widget()->width() - list.right() - 1) - list.left()), 1);
    // A fixed size shows as equal minimum and maximum sizes. A maximise button is absent, while a
    // minimise button is kept.
    EXPECT_EQ(widget()->minimumSize(), widget()->maximumSize());
    EXPECT_FALSE(widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(QtWindowTest, FixedItemsAndPortList) {
    // Reads every item text of the combo box with this id, in order.
    auto items = [&](int id) {
        std::vector<std::string> texts;
        for (int i = 0; i < control<QComboBox>(id)->count(); ++i)
            texts.push_back(control<QComboBox>(id)->itemText(i).toStdString());
        return texts;
    };
    EXPECT_EQ(items(IDC_CONNECTION_TYPE), (std::vector<std::string>{"串口", "UDP"}));
    EXPECT_EQ(control<QComboBox>(IDC_CONNECTION_TYPE)->currentIndex(), 0);
    EXPECT_EQ(items(IDC_BAUD_RATE), (std::vector<std::string>{"4800", "9600", "19200", "38400", "57600", "115200"}));
    // Index 5 is 115200, the last of the six rates.
    EXPECT_EQ(control<QComboBox>(IDC_BAUD_RATE)->currentIndex(), 5);
    // The port box lists the port source's ports in its own order, and the first one is chosen.
    EXPECT_EQ(items(IDC_SERIAL_PORT), (std::vector<std::string>{"/dev/ttyS0", pty_.path()}));
    EXPECT_EQ(control<QComboBox>(IDC_SERIAL_PORT)->currentIndex(), 0);
}

TEST_F(QtWindowTest, DeviceListHasFiveColumnsGridAndSingleRowSelection) {
    QTableWidget* list = widget()->deviceList();
    const std::pair<const char*, int> columns[] = {
        {"名称", 103}, {"类型", 62}, {"连接信息", 124}, {"设备ID", 62}, {"状态", 62}};
    ASSERT_EQ(list->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->horizontalHeaderItem(i)->text().toStdString(), columns[i].first);
        EXPECT_EQ(list->columnWidth(i), columns[i].second);
        EXPECT_TRUE(list->horizontalHeaderItem(i)->textAlignment() & Qt::AlignLeft);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place; a device changes only through the form and Apply.
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(QtWindowTest, SerialAndUdpGroupsSwitch) {
    const int serialIds[] = {IDC_SERIAL_GROUP, IDC_SERIAL_PORT,       IDC_REFRESH_PORTS,
                             IDC_BAUD_RATE,    IDC_SERIAL_PORT_LABEL, IDC_BAUD_RATE_LABEL};
    const int udpIds[] = {IDC_UDP_GROUP, IDC_UDP_PORT, IDC_UDP_PORT_LABEL};
    // Both groups are checked in each mode, so a control that stays visible in both modes fails.
    // isVisible works here because SetUp has already shown the window.
    auto expectMode = [&](bool serial) {
        for (int id : serialIds) EXPECT_EQ(widget()->control(id)->isVisible(), serial) << id;
        for (int id : udpIds) EXPECT_EQ(widget()->control(id)->isVisible(), !serial) << id;
    };
    expectMode(true);
    chooseConnectionType(1);
    expectMode(false);
    chooseConnectionType(0);
    expectMode(true);
}

TEST_F(QtWindowTest, NumberBoxesTakeWhatTheirNumbersCanBe) {
    // (The shaping fields of the monitor: QtFeaturesTest.)
    const std::pair<int, const char*> typed[] = {{IDC_DEVICE_ID, "123"}, {IDC_UDP_PORT, "123"}};
    // "-1a2-b3 " is typed key by key. Both boxes keep only the digits, "123", dropping the minus
    // signs, letters and space.
    for (const auto& [id, kept] : typed) {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("-1a2-b3 "));
        EXPECT_EQ(edit->text(), QString::fromUtf8(kept)) << id;
    }
    // The name box takes any text, digits and minus included.
    QLineEdit* name = control<QLineEdit>(IDC_DEVICE_NAME);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Pad 7-a"));
    EXPECT_EQ(name->text(), QStringLiteral("Pad 7-a"));
}

TEST_F(QtWindowTest, AddSelectAndDeleteThroughTheWindow) {
    BoxAnswerer boxes;
    control<QLineEdit>(IDC_DEVICE_NAME)->setText(QStringLiteral("Pad"));
    control<QComboBox>(IDC_SERIAL_PORT)->setCurrentIndex(1);  // the pseudo-terminal
    control<QComboBox>(IDC_BAUD_RATE)->setCurrentIndex(1);    // 9600
    control<QLineEdit>(IDC_DEVICE_ID)->setText(QStringLiteral("3"));
    QCheckBox* invertY = control<QCheckBox>(IDC_INVERT_Y);
    QTest::mouseClick(invertY, Qt::LeftButton, {}, QPoint(8, invertY->height() / 2));  // the box

    // The answer is queued before the click because the success box is run from inside the click's
    // handling. BoxAnswerer's timer answers it in that nested loop, so the box is already seen
    // when click() returns.
    boxes.answer("确定");
    click(IDC_ADD_DEVICE);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "已成功添加设备 'Pad'");
    EXPECT_EQ(boxes.seen()[0].caption, "设备添加成功");
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen()[0].buttons, std::vector<std::string>{"确定"});
    EXPECT_TRUE(boxes.seen()[0].owned);

    ASSERT_EQ(widget()->deviceList()->rowCount(), 1);
    // The connection cell joins the port and the baud rate with " / ". The fake vJoy library logs
    // that id 3 was acquired.
    EXPECT_EQ(row(0), (std::vector<std::string>{"Pad", "串口", pty_.path() + " / 9600", "3", "已加载"}));
    EXPECT_EQ(runtimeList().size(), 1u);
    EXPECT_NE(readFile(dir_ / "vjoy.log").find("AcquireVJD 3 -> 1"), std::string::npos);
    // The settings file is already written by the time the click returns; no wait is needed.
    const std::string saved = settingsFile();
    EXPECT_NE(saved.find("Name=Pad"), std::string::npos) << saved;
    EXPECT_NE(saved.find("InvertYAxis=1"), std::string::npos) << saved;

    // A click on the row fills the form from the device.
    control<QLineEdit>(IDC_DEVICE_NAME)->setText(QStringLiteral("changed"));
    QTableWidget* list = widget()->deviceList();
    // Item views take mouse events on their viewport, so the click goes to the centre of cell (0,
    // 1) there, not to the table widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
    EXPECT_EQ(logic_.selectedIndex(), 0);
    EXPECT_EQ(control<QLineEdit>(IDC_DEVICE_NAME)->text(), QStringLiteral("Pad"));

    // Delete asks with 是/否; 否 keeps it, 是 removes it.
    boxes.answer("否");
    click(IDC_DELETE_DEVICE);
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[1].text, "确定要删除设备 'Pad' 吗？");
    EXPECT_EQ(boxes.seen()[1].caption, "确认删除");
    EXPECT_EQ(boxes.seen()[1].icon, QMessageBox::Question);
    // BoxAnswerer sorts the button texts, so this is their sorted order, not their order on
    // screen.
    EXPECT_EQ(boxes.seen()[1].buttons, (std::vector<std::string>{"否", "是"}));
    EXPECT_EQ(widget()->deviceList()->rowCount(), 1);

    boxes.answer("是");
    click(IDC_DELETE_DEVICE);
    ASSERT_EQ(boxes.seen().size(), 3u);
    EXPECT_EQ(widget()->deviceList()->rowCount(), 0);
    // 是 removes the device everywhere: from the runtime list, from the selection (back to -1), and
    // from the saved count.
    EXPECT_TRUE(runtimeList().empty());
    EXPECT_EQ(logic_.selectedIndex(), -1);
    EXPECT_NE(settingsFile().find("DeviceCount=0"), std::string::npos);
}

TEST_F(QtWindowTest, ReaderThreadNoticeArrivesAsUnownedBoxOnTopOnTheUiThread) {
    BoxAnswerer boxes;
    // Rules by caption rather than a queued script, because the number and order of the boxes from
    // the reader thread are not fixed.
    boxes.answerFor("设备添加成功", "确定");
    boxes.answerFor("设备断开连接", "确定");
    control<QLineEdit>(IDC_DEVICE_NAME)->setText(QStringLiteral("Pad"));
    control<QComboBox>(IDC_SERIAL_PORT)->setCurrentIndex(1);
    click(IDC_ADD_DEVICE);
    // The wait also covers openCount falling to zero, so the add's box has fully closed before the
    // port is pulled.
    ASSERT_TRUE(waitUntil([&] { return boxes.seen().size() == 1 && view_.boxes().openCount() == 0; }));
    ASSERT_EQ(boxes.seen()[0].caption, "设备添加成功");
    // The adapter is pulled: the reader thread's notice comes as a queued call.
    pty_.unplug();
    ASSERT_TRUE(waitUntil([&] { return boxes.seen().size() >= 2 && view_.boxes().openCount() == 0; }));
    const SeenBox& notice = boxes.seen()[1];
    EXPECT_EQ(notice.text,
              "设备 'Pad' 的串口 " + pty_.path() +
                  " 已断开连接。\n\n设备状态已更新为\"失败\"。\n重新连接USB设备后，可以使用\"重新加载\"按钮恢复设备。");
    EXPECT_EQ(notice.caption, "设备断开连接");
    EXPECT_EQ(notice.icon, QMessageBox::Warning);
    // The notice has no owner, unlike the add's box, which the earlier test saw as owned.
    EXPECT_FALSE(notice.owned);
    EXPECT_TRUE(notice.onTop);  // never stacked under the configuration window
    // Without an owner the box leaves the window usable.
    EXPECT_FALSE(notice.modal);
    // Column 4 is the status; the reason for the failure sits in its tooltip.
    EXPECT_EQ(row(0)[4], "加载失败");
    EXPECT_EQ(widget()->deviceList()->item(0, 4)->toolTip(), QStringLiteral("串口已断开连接"));
}

TEST_F(QtWindowTest, UdpSocketFailureIsTheAnswerToAddNotASuccess) {
    // A UDP port that another socket holds.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    BoxAnswerer boxes;
    boxes.answerFor("设备添加成功", "确定");
    boxes.answerFor("设备断开连接", "确定");
    chooseConnectionType(1);
    control<QLineEdit>(IDC_DEVICE_NAME)->setText(QStringLiteral("Net"));
    control<QLineEdit>(IDC_UDP_PORT)->setText(QString::number(port));
    // The reader's own notice arrives too (maybe while the box is open): it
    // adds no second box.
    std::atomic<bool> noticed{false};
    // The flag is atomic because the reader's notice may reach the sink from off the UI thread.
    setDebugSink([&](const std::wstring& text) {
        if (text == L"设备 'Net' (ID: 1) 的Socket建立失败") noticed = true;
    });
    click(IDC_ADD_DEVICE);
    ASSERT_TRUE(waitUntil([&] { return noticed.load() && view_.boxes().openCount() == 0; }));
    // The sink is cleared before the local flag it captures goes out of scope.
    setDebugSink({});
    ::close(holder);
    // The success box never appears: the failure notice is the only box that Add shows, and it is
    // owned by the window.
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].caption, "设备断开连接");
    EXPECT_EQ(boxes.seen()[0].text,
              "设备 'Net' 的UDP端口 " + std::to_string(port) + " 已断开连接。\n\n设备状态已更新为\"失败\"。\n");
    EXPECT_TRUE(boxes.seen()[0].owned);
    EXPECT_EQ(row(0)[4], "加载失败");
    EXPECT_EQ(logic_.deviceEntries()[0].statusNote(), L"Socket建立失败");
}

TEST_F(QtWindowTest, PortCheckTimerKeepsFiringWhileItsNoticeIsOpen) {
    std::atomic<int> ticks{0};
    // Each of the port check timer's ticks writes this line, so ticks counts the timer's runs.
    setDebugSink([&](const std::wstring& text) {
        if (text == L"定时器触发: 开始检查串口状态...\n") ++ticks;
    });
    BoxAnswerer boxes;
    boxes.answerFor("设备添加成功", "确定");
    control<QLineEdit>(IDC_DEVICE_NAME)->setText(QStringLiteral("Pad"));
    control<QComboBox>(IDC_SERIAL_PORT)->setCurrentIndex(1);
    click(IDC_ADD_DEVICE);
    ASSERT_TRUE(waitUntil([&] { return logic_.deviceEntries().size() == 1 && view_.boxes().openCount() == 0; }));
    // The adapter goes away, so the device fails; the failure is the row's tooltip.
    const std::vector<std::wstring> all = ports_.ports;
    // With the pseudo-terminal dropped from the listed ports, a direct enumerate and refresh make
    // the device fail at once, without waiting for the timer.
    ports_.ports = {L"/dev/ttyS0"};
    logic_.enumeratePorts();
    logic_.refreshDeviceList();
    ASSERT_EQ(logic_.deviceEntries()[0].loadStatus, LoadStatus::Failed);
    EXPECT_EQ(widget()->deviceList()->item(0, 4)->toolTip(), QStringLiteral("串口已断开连接"));
    // It comes back: the real timer restarts the device and opens T1, which
    // stays open; the ticks must go on meanwhile.
    ports_.ports = all;
    // T1 runs its own event loop from inside the timer's work, so the watch
    // runs on a timer too: once T1 is open it waits for three more ticks
    // (or gives up after a while) and closes it.
    int atOpen = -1;
    bool ticksWentOn = false;
    bool closed = false;
    QElapsedTimer clock;
    QTimer watcher;
    watcher.setInterval(20);
    // Polls every 20 ms. The first time a pending box is seen, the current tick count is noted;
    // the box is closed once three more ticks have come, or after 20 seconds.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QMessageBox* t1 = boxes.pending();
        if (t1 == nullptr || closed) return;
        if (atOpen < 0) {
            EXPECT_EQ(t1->windowTitle(), QStringLiteral("设备自动重新加载"));
            atOpen = ticks.load();
            clock.start();
        }
        ticksWentOn = ticks.load() >= atOpen + 3;
        if (ticksWentOn || clock.elapsed() > 20000) {
            EXPECT_TRUE(t1->isVisible());
            closed = true;
            // done(Ok) ends T1's own event loop as if its button had been pressed, which lets the
            // timer's work go on.
            t1->done(QMessageBox::Ok);
        }
    });
    watcher.start();
    // The view's timer is started by hand, at 50 ms, under the logic's id, so the ticks come
    // quickly.
    view_.startTimer(PORT_CHECK_TIMER_ID, 50);
    ASSERT_TRUE(waitUntil([&] { return closed && view_.boxes().openCount() == 0; }));
    view_.stopTimer(PORT_CHECK_TIMER_ID);
    watcher.stop();
    setDebugSink({});
    EXPECT_TRUE(ticksWentOn) << "ticks while T1 was open: " << ticks.load() - atOpen;
    // Once the port is listed again, the timer's restart leaves the device loaded.
    EXPECT_EQ(logic_.deviceEntries()[0].loadStatus, LoadStatus::Loaded);
}

TEST_F(QtWindowTest, GeometryIsSavedAndAppliedWithTheSameMeasure) {
    // The size here is the outer one: 480 x 660, read back as right - left and bottom - top.
    view_.placeWindow(130, 140, 480, 660);
    const std::optional<ScreenRect> first = view_.windowRect();
    ASSERT_TRUE(first);
    // Placing the window where it says it is changes nothing: it never grows
    // from one start to the next.
    view_.placeWindow(first->left, first->top, first->right - first->left, first->bottom - first->top);
    const std::optional<ScreenRect> second = view_.windowRect();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->right - second->left, 480);
    EXPECT_EQ(second->bottom - second->top, 660);
    EXPECT_EQ(second->left, first->left);
    EXPECT_EQ(second->top, first->top);
}

TEST_F(QtWindowTest, MovingTheVisibleWindowWritesItsPlaceAtOnce) {
    widget()->move(210, 220);
    // The save may follow the move event rather than happen inside move(), so the file is polled.
    EXPECT_TRUE(waitUntil([&] {
        const std::string saved = settingsFile();
        return saved.find("PosX=210") != std::string::npos && saved.find("PosY=220") != std::string::npos;
    })) << settingsFile();
    // The saved width is 480, the outer size, not the client area's 464.
    EXPECT_NE(settingsFile().find("Width=480"), std::string::npos);
}

TEST_F(QtWindowTest, ClosingHidesAndSavesWhenATrayHoldsTheIcon) {
    // With the default setting, closing only hides the window; the widget survives and the window
    // section is saved.
    widget()->close();
    EXPECT_FALSE(widget()->isVisible());
    EXPECT_NE(view_.widget(), nullptr);
    EXPECT_NE(settingsFile().find("[Window]"), std::string::npos);
}

TEST_F(QtWindowTest, ClosingWithoutATrayEndsTheLoopWithZeroAfterSaving) {
    // With closing set to exit, close() ends the loop that exec() runs, the widget is destroyed,
    // and the settings are saved, including the empty device list.
    view_.setClosingExits(true);
    widget()->close();
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(view_.widget(), nullptr);
    const std::string saved = settingsFile();
    EXPECT_NE(saved.find("[Window]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DeviceCount=0"), std::string::npos) << saved;
}

TEST_F(QtWindowTest, TerminationSignalWhileABoxWaitsClosesItAndEndsWithZero) {
    tessaly::shell::qt::ExitSignals exitSignals;
    ASSERT_TRUE(exitSignals.installed());
    QObject::connect(&exitSignals, &tessaly::shell::qt::ExitSignals::exitRequested, &view_,
                     [this](int) { view_.requestExit(); });
    BoxAnswerer boxes;  // no answers: the box waits
    // The click is posted so that it runs inside exec(). Run directly, its box would block before
    // the loop that the signal must end had started.
    QTimer::singleShot(0, [this] { click(IDC_RELOAD_DEVICES); });
    QTimer watch;
    // Once the reload box is open and unanswered, SIGTERM is raised. ExitSignals turns it into
    // exitRequested, and requestExit closes the box and ends exec() with 0.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (boxes.pending() != nullptr) {
            watch.stop();
            ::raise(SIGTERM);
        }
    });
    watch.start(10);
    EXPECT_EQ(QApplication::exec(), 0);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "所有设备已经加载成功，无需重新加载。");
    EXPECT_EQ(view_.boxes().openCount(), 0);
    EXPECT_EQ(view_.widget(), nullptr);
    EXPECT_NE(settingsFile().find("[Window]"), std::string::npos);
}

TEST_F(QtWindowTest, AnotherStartRestoresAMinimisedWindowAndLeavesAHiddenOneHidden) {
    widget()->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return widget()->isMinimized(); }));
    // A minimised window is restored and shown by another start.
    view_.bringUpForOtherStart();
    EXPECT_TRUE(waitUntil([&] { return !widget()->isMinimized() && widget()->isVisible(); }));

    widget()->close();  // hidden to the tray
    ASSERT_FALSE(widget()->isVisible());
    view_.bringUpForOtherStart();
    // One round of events lets any queued show take effect before the check that the hidden window
    // stays hidden.
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget()->isVisible());
}

TEST(QtTray, MenuHoldsOpenSeparatorAndExit) {
    tessaly::shell::qt::Tray tray(tessaly::shell::qt::appIcon());
    const QList<QAction*> actions = tray.menu()->actions();
    // The two items of old first, then a separator, the language item and
    // the diagnostic report's item.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("打开设置"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("退出程序"));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("English"));
    EXPECT_EQ(actions[5]->text(), QStringLiteral("诊断信息"));
    int opened = 0, exited = 0, language = 0;
    QObject::connect(&tray, &tessaly::shell::qt::Tray::openRequested, [&] { ++opened; });
    QObject::connect(&tray, &tessaly::shell::qt::Tray::exitRequested, [&] { ++exited; });
    QObject::connect(&tray, &tessaly::shell::qt::Tray::languageRequested, [&] { ++language; });
    // trigger() emits each action's signal at once, so the counters can be read straight after.
    actions[0]->trigger();
    actions[2]->trigger();
    actions[4]->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(language, 1);
    // In English the same places hold the English words.
    setUiLanguage(UiLanguage::English);
    // retext changes the texts of the same actions in place, so the pointers read earlier still
    // hold.
    tray.retext();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Open settings"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Exit"));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("中文"));
    EXPECT_EQ(actions[5]->text(), QStringLiteral("Diagnostics"));
    // The language is set back so later tests see the Chinese default.
    setUiLanguage(UiLanguage::Chinese);
    tray.retext();
    EXPECT_FALSE(tessaly::shell::qt::appIcon().isNull());
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Tessaly"));
    EXPECT_EQ(icon->contextMenu(), tray.menu());
}

TEST(QtMessageBoxes, ButtonsIconsAndAnswers) {
    MessageBoxes boxes;
    BoxAnswerer answerer;
    // Each answer is queued before its run(), since run() blocks until its box is closed and
    // returns the button that closed it.
    answerer.answer("是");
    EXPECT_EQ(boxes.run(nullptr, QStringLiteral("q"), QStringLiteral("c"), QMessageBox::Question,
                        MessageBoxes::Buttons::YesNo),
              QMessageBox::Yes);
    answerer.answer("否");
    EXPECT_EQ(boxes.run(nullptr, QStringLiteral("q"), QStringLiteral("c"), QMessageBox::Question,
                        MessageBoxes::Buttons::YesNo),
              QMessageBox::No);
    answerer.answer("确定");
    EXPECT_EQ(
        boxes.run(nullptr, QStringLiteral("e"), QStringLiteral("c"), QMessageBox::Critical, MessageBoxes::Buttons::Ok),
        QMessageBox::Ok);
    ASSERT_EQ(answerer.seen().size(), 3u);
    EXPECT_EQ(answerer.seen()[2].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.seen()[2].buttons, std::vector<std::string>{"确定"});
}

// No answerer is used here: only closeAll ends the boxes.
TEST(QtMessageBoxes, CloseAllAnswersNoAndRefusesNewBoxes) {
    MessageBoxes boxes;
    int inner = -1;
    QTimer::singleShot(0, [&] {
        // A second box nested in the first one's loop; closing everything
        // unwinds both, innermost first.
        QTimer::singleShot(0, [&] { boxes.closeAll(); });
        inner = boxes.run(nullptr, QStringLiteral("inner"), QStringLiteral("c"), QMessageBox::Warning,
                          MessageBoxes::Buttons::Ok);
    });
    const int outer = boxes.run(nullptr, QStringLiteral("outer"), QStringLiteral("c"), QMessageBox::Question,
                                MessageBoxes::Buttons::YesNo);
    // closeAll gives each box its closing answer: No for a Yes/No box and Ok for an Ok box.
    EXPECT_EQ(outer, QMessageBox::No);
    EXPECT_EQ(inner, QMessageBox::Ok);
    EXPECT_EQ(boxes.openCount(), 0);
    // With no answerer, this call could only return by never opening a box: after closeAll, run()
    // answers No at once.
    EXPECT_EQ(boxes.run(nullptr, QStringLiteral("late"), QStringLiteral("c"), QMessageBox::Question,
                        MessageBoxes::Buttons::YesNo),
              QMessageBox::No);
}

}  // namespace
