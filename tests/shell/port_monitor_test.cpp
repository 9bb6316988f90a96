// The serial-port monitor through the dispatcher: the port list and port box,
// the "刷新" report boxes, the periodic check with its automatic reload, its
// debug output, a check that runs while box T1 is still open, and serial
// devices following their USB adapter to a new port name.
#include "tests/shell/shell_test_support.h"

#include <algorithm>

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

class PortMonitorTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ports.ports = {pty1.path(), pty2.path()};
        create();
        debug.clear();
    }
    std::vector<std::wstring> debugSince(std::size_t from) const {
        return std::vector<std::wstring>(debug.begin() + static_cast<std::ptrdiff_t>(from), debug.end());
    }
    void tick() { window.onTimer(PORT_CHECK_TIMER_ID); }
    Pty pty1, pty2;
};

TEST_F(PortMonitorTest, EnumerationFillsPortBoxAndKeepsTheSelectedPort) {
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items, (std::vector<std::wstring>{pty1.path(), pty2.path()}));
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    view.chooseItem(IDC_SERIAL_PORT, pty2.path());
    ports.ports = {L"/dev/ttyUSB0", pty2.path()};
    window.enumeratePorts();
    EXPECT_EQ(window.portList(), ports.ports);
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items, ports.ports);
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 1);
    EXPECT_EQ(debug, (std::vector<std::wstring>{L"Found port: /dev/ttyUSB0\n", L"Found port: " + pty2.path() + L"\n"}));
    ports.ports = {L"/dev/ttyACM0", L"/dev/ttyACM1"};
    window.enumeratePorts();
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);  // remembered port gone: the first
    ports.ports.clear();
    window.enumeratePorts();
    EXPECT_TRUE(view.controls[IDC_SERIAL_PORT].items.empty());
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), -1);
}

TEST_F(PortMonitorTest, PortFoundOnlyByLookupCountsAsPresentButIsNotOffered) {
    ports.present.insert(L"/dev/pts/77");
    EXPECT_TRUE(window.monitor().portExists(L"/dev/pts/77"));
    EXPECT_TRUE(window.monitor().portExists(pty1.path()));
    EXPECT_FALSE(window.monitor().portExists(L"/dev/ttyNOPE"));
    EXPECT_FALSE(window.monitor().portExists(L""));
    EXPECT_EQ(std::count(window.portList().begin(), window.portList().end(), L"/dev/pts/77"), 0);
}

const BoxRecord kRefreshed{L"串口列表已刷新完成。", L"刷新完成", BoxIcon::Information, BoxButtons::Ok,
                           BoxOwner::ConfigWindow};

TEST_F(PortMonitorTest, RefreshWithoutDevicesShowsP1) {
    window.onCommand(IDC_REFRESH_PORTS, CMD_CLICKED);
    EXPECT_EQ(boxes(), std::vector<BoxRecord>{kRefreshed});
}

TEST_F(PortMonitorTest, RefreshWithNothingChangedShowsP1) {
    addSerial(L"A", pty1.path(), 1);
    window.onCommand(IDC_REFRESH_PORTS, CMD_CLICKED);
    EXPECT_EQ(boxes(), std::vector<BoxRecord>{kRefreshed});
}

TEST_F(PortMonitorTest, RefreshReportsLostAndReturnedPorts) {
    Pty pty3;
    ports.ports.push_back(pty3.path());
    window.enumeratePorts();
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    addSerial(L"C", pty3.path(), 3);
    ports.ports = {pty1.path(), pty2.path()};
    tick();  // C's port is gone: failed with "串口已断开连接"
    ASSERT_EQ(entry(2).statusNote(), L"串口已断开连接");
    // Between two checks A's port vanishes and C's comes back.
    ports.ports = {pty2.path(), pty3.path()};
    window.onCommand(IDC_REFRESH_PORTS, CMD_CLICKED);
    EXPECT_EQ(entry(0).statusNote(), L"串口已断开连接");
    EXPECT_EQ(entry(2).statusNote(), L"串口已连接，可以点击\"重新加载\"按钮");
    EXPECT_EQ(entry(2).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"以下设备的串口已断开连接:\n\u2022 A\n\n以下设备的串口已重新连接:\n"
                                                L"\u2022 C\n\n请使用\"重新加载\"按钮加载这些设备。",
                                                L"串口状态已更新", BoxIcon::Information, BoxButtons::Ok,
                                                BoxOwner::ConfigWindow}}));
    EXPECT_EQ(view.rows.at(0)[4], L"加载失败");
}

TEST_F(PortMonitorTest, TimerReloadsDeviceWhenItsPortComesBackWhileHidden) {
    window.setTrayIconAdded(true);
    addSerial(L"A", pty1.path(), 1);
    ports.ports = {pty2.path()};
    std::size_t mark = debug.size();
    tick();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"串口已断开连接");
    EXPECT_EQ(debugSince(mark),
              (std::vector<std::wstring>{L"定时器触发: 开始检查串口状态...\n", L"Found port: " + pty2.path() + L"\n",
                                         L"检测到串口变化，正在更新状态...\n",
                                         L"串口状态变化: 断开的端口: " + pty1.path() + L"\n"}));
    ports.ports = {pty1.path(), pty2.path()};
    mark = debug.size();
    tick();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(entry(0).statusNote(), L"");
    EXPECT_EQ(runtimeCount(), 1);
    EXPECT_EQ(debugSince(mark),
              (std::vector<std::wstring>{L"定时器触发: 开始检查串口状态...\n", L"Found port: " + pty1.path() + L"\n",
                                         L"Found port: " + pty2.path() + L"\n", L"检测到串口变化，正在更新状态...\n",
                                         L"设备 'A' 的串口 " + pty1.path() + L" 已恢复连接，将尝试自动重载\n",
                                         L"正在尝试重新加载设备...\n", L"设备 'A' 已成功自动重新加载\n",
                                         L"自动重新加载成功: A\n", L"窗口不可见，应该显示托盘通知\n",
                                         L"串口状态变化: 新增端口: " + pty1.path() + L"\n"}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(view.rows.at(0)[4], L"已加载");
    // Beside the debug line, a real notification from the tray icon.
    EXPECT_EQ(
        view.trayNotifications,
        (std::vector<std::pair<std::wstring, std::wstring>>{{L"设备自动重新加载", L"以下设备已自动重新加载:\nA"}}));
}

// The restart when the port comes back keeps the joystick: never given back,
// never acquired anew (on Linux its input node stays for the games using it).
TEST_F(PortMonitorTest, TimerRestartKeepsTheJoystick) {
    addSerial(L"A", pty1.path(), 1);
    ports.ports = {pty2.path()};
    tick();
    ports.ports = {pty1.path(), pty2.path()};
    tick();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    const std::string log = vjoyLog();
    EXPECT_EQ(log.find("RelinquishVJD 1"), std::string::npos) << log;
    const std::size_t firstAcquire = log.find("AcquireVJD 1");
    ASSERT_NE(firstAcquire, std::string::npos);
    EXPECT_EQ(log.find("AcquireVJD 1", firstAcquire + 1), std::string::npos) << log;
}

TEST_F(PortMonitorTest, FailedRowsCarryTheirNoteAsTooltip) {
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    ports.ports = {pty2.path()};
    tick();
    EXPECT_EQ(view.notes, (std::map<int, std::wstring>{{0, L"串口已断开连接"}}));
}

TEST_F(PortMonitorTest, APortThatExistsButDoesNotOpenFailsOnceAndWaitsForAReplug) {
    // A regular file stands in for a port that is there but refuses the
    // serial settings; the check must not restart it every tick.
    const std::filesystem::path odd = root_ / "ttyODD";
    std::ofstream(odd) << "x";
    ports.ports = {odd.wstring(), pty1.path()};
    window.enumeratePorts();
    view.visible = true;
    fillSerialForm(L"Odd", odd.wstring(), 4);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().back().caption, L"设备添加成功");
    boxes().clear();
    deliverNextPost();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote().rfind(L"串口无法打开: ", 0), 0u) << toUtf8(entry(0).statusNote());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"串口无法打开");
    EXPECT_EQ(boxes()[0].owner, BoxOwner::None);
    boxes().clear();
    ASSERT_EQ(runtimeCount(), 1);
    const HIDSimulator* first = runtimeList()[0].get();
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0].get(), first);  // not restarted
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    // Unplugged and back: restarted (and refused again, once).
    ports.ports = {pty1.path()};
    tick();
    ports.ports = {odd.wstring(), pty1.path()};
    tick();
    ASSERT_TRUE(view.waitForPost());
    view.deliverPosts();
    EXPECT_EQ(entry(0).statusNote().rfind(L"串口无法打开: ", 0), 0u);
    EXPECT_EQ(
        std::count_if(boxes().begin(), boxes().end(), [](const BoxRecord& b) { return b.caption == L"串口无法打开"; }),
        1);
}

TEST_F(PortMonitorTest, TimerReloadWhileVisibleShowsT1WithoutOwner) {
    view.visible = true;
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    ports.ports.clear();
    tick();
    ports.ports = {pty1.path(), pty2.path()};
    tick();
    EXPECT_EQ(boxes(), (std::vector<BoxRecord>{{L"以下设备已自动重新加载:\nA, B", L"设备自动重新加载",
                                                BoxIcon::Information, BoxButtons::Ok, BoxOwner::None}}));
    EXPECT_EQ(runtimeCount(), 2);
}

TEST_F(PortMonitorTest, DeviceAbsentAtStartupStartsOnceItsPortAppears) {
    Pty late;
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Late\nConnectionType=0\nSerialPort=" +
                  toUtf8(late.path()) + "\nJoystickId=4\n");
    window.onCreate();
    ASSERT_EQ(entry(0).statusNote(), L"串口不存在");
    EXPECT_EQ(runtimeCount(), 0);
    ports.ports.push_back(late.path());
    tick();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runtimeCount(), 1);
}

TEST_F(PortMonitorTest, FailedRestartStaysFailedWithReasonAndIsRetried) {
    view.visible = true;
    addSerial(L"A", pty1.path(), 1);
    ports.ports = {pty2.path()};
    tick();
    // The restart keeps the joystick, so no other program can take it meanwhile:
    // the restart fails on the driver instead.
    setEnv("FAKE_VJOY_DRIVER_MATCH", "0");
    ports.ports = {pty1.path(), pty2.path()};
    for (int round = 0; round < 2; ++round) {
        const std::size_t mark = debug.size();
        tick();
        EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
        EXPECT_EQ(entry(0).statusNote(), L"vJoy版本不匹配，DLL与驱动不兼容");
        const auto lines = debugSince(mark);
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"设备 'A' 重新加载失败: vJoy版本不匹配，DLL与驱动不兼容\n"),
                  lines.end());
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(runtimeCount(), 0);
}

TEST_F(PortMonitorTest, UnrelatedNewPortRestartsNothing) {
    addSerial(L"A", pty1.path(), 1);
    ports.ports.push_back(L"/dev/ttyUSB7");
    const std::size_t mark = debug.size();
    tick();
    EXPECT_EQ(debugSince(mark).back(), L"串口状态变化: 新增端口: /dev/ttyUSB7\n");
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PortMonitorTest, RemovedAndAddedPortsAreReportedTogether) {
    ports.ports = {pty2.path(), L"/dev/ttyUSB3"};
    tick();
    EXPECT_EQ(debug.back(), L"串口状态变化: 断开的端口: " + pty1.path() + L"; 新增端口: /dev/ttyUSB3\n");
}

TEST_F(PortMonitorTest, OtherTimersDoNothing) {
    window.onTimer(7);
    EXPECT_TRUE(debug.empty());
}

TEST_F(PortMonitorTest, CheckWhileT1IsOpenRunsNormally) {
    view.visible = true;
    addSerial(L"A", pty1.path(), 1);
    ports.ports = {pty2.path()};
    tick();
    ports.ports = {pty1.path(), pty2.path()};
    std::size_t nestedStart = 0;
    view.answer([&](const BoxRecord&) {
        nestedStart = debug.size();
        tick();  // the next check arrives while T1 waits
        return BoxAnswer::Ok;
    });
    tick();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"设备自动重新加载");
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runtimeCount(), 1);
    ASSERT_GT(nestedStart, 0u);
    EXPECT_EQ(debug[nestedStart], L"定时器触发: 开始检查串口状态...\n");
    EXPECT_NE(std::find(debug.begin() + static_cast<std::ptrdiff_t>(nestedStart), debug.end(), L"串口状态变化: \n"),
              debug.end());
}

// Serial devices and the adapters behind their ports: pty1's adapter has a
// serial number (kPad), pty2's has none.
const std::wstring kPad = L"0403:6001:A50285BI";

class AdapterFollowTest : public PortMonitorTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ports.ports = {pty1.path(), pty2.path()};
        ports.adapters = {{pty1.path(), kPad}};
        create();
        debug.clear();
    }
    static std::wstring movedLine(const std::wstring& name, const std::wstring& from, const std::wstring& to) {
        return L"设备 '" + name + L"' 的串口适配器已从 " + from + L" 移到 " + to + L"，改用新串口\n";
    }
    std::wstring runningPort(unsigned joystickId) const {
        for (const auto& object : runtimeList())
            if (object->JoystickId == joystickId) return object->SerialPort;
        return L"<none>";
    }
};

TEST_F(AdapterFollowTest, TheCheckMovesADeviceToThePortItsAdapterCameBackUnder) {
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", pty2.path(), 2);
    EXPECT_EQ(setting(L"Device0", L"AdapterId"), kPad);
    EXPECT_EQ(setting(L"Device1", L"AdapterId"), L"<absent>");  // no serial number: nothing to follow
    // Unplugged: both lost.
    ports.ports.clear();
    tick();
    ASSERT_EQ(entry(0).statusNote(), L"串口已断开连接");
    // Back, but the system named A's adapter anew; B's adapter, without a
    // serial number, comes back under another name too and is not followed.
    Pty pty3, pty4;
    ports.ports = {pty3.path(), pty4.path()};
    ports.adapters = {{pty3.path(), kPad}};
    const std::size_t mark = debug.size();
    tick();
    const auto lines = debugSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), movedLine(L"A", pty1.path(), pty3.path())), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& line) { return line.find(L"适配器") != std::wstring::npos; }),
              1);
    EXPECT_EQ(entry(0).settings.SerialPort, pty3.path());
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runningPort(1), pty3.path());
    EXPECT_EQ(view.rows.at(0)[2], pty3.path() + L" / 115200");
    EXPECT_EQ(setting(L"Device0", L"SerialPort"), pty3.path());
    EXPECT_EQ(setting(L"Device0", L"AdapterId"), kPad);
    EXPECT_EQ(entry(1).settings.SerialPort, pty2.path());
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(setting(L"Device1", L"SerialPort"), pty2.path());
}

// A second adapter with the same serial number comes while A works on its
// port. udev's one link moved to the newcomer, so the system names no adapter
// on A's port, or (read from sysfs) the same one on both: A stays either way.
TEST_F(AdapterFollowTest, ANewcomerWithTheSameSerialNumberNeverTakesOverAWorkingDevice) {
    addSerial(L"A", pty1.path(), 1);
    Pty clone;
    struct Case {
        const char* what;
        std::map<std::wstring, std::wstring> adapters;
    };
    const Case cases[] = {{"only the newcomer named", {{clone.path(), kPad}}},
                          {"both named", {{pty1.path(), kPad}, {clone.path(), kPad}}}};
    for (const Case& c : cases) {
        ports.ports = {pty1.path(), pty2.path()};
        ports.adapters = {{pty1.path(), kPad}};
        tick();
        ports.ports.push_back(clone.path());
        ports.adapters = c.adapters;
        tick();
        tick();
        EXPECT_EQ(entry(0).settings.SerialPort, pty1.path()) << c.what;
        EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded) << c.what;
        EXPECT_EQ(runningPort(1), pty1.path()) << c.what;
        EXPECT_EQ(setting(L"Device0", L"SerialPort"), pty1.path()) << c.what;
        EXPECT_EQ(setting(L"Device0", L"AdapterId"), kPad) << c.what;
    }
    EXPECT_FALSE(debugSaw(movedLine(L"A", pty1.path(), clone.path())));
    EXPECT_EQ(runtimeCount(), 1);
}

// The clone runs device B. A's own adapter is unplugged: the one left carries
// the identity, but it is B's port, and A waits for its own.
TEST_F(AdapterFollowTest, NoDeviceFollowsItsAdapterToThePortOfAnother) {
    Pty clone;
    ports.ports = {pty1.path(), pty2.path(), clone.path()};
    ports.adapters = {{pty1.path(), kPad}, {clone.path(), kPad}};
    window.enumeratePorts();
    addSerial(L"A", pty1.path(), 1);
    addSerial(L"B", clone.path(), 2);
    ports.ports = {pty2.path(), clone.path()};
    ports.adapters = {{clone.path(), kPad}};
    tick();
    EXPECT_EQ(entry(0).settings.SerialPort, pty1.path());
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(1).settings.SerialPort, clone.path());
    EXPECT_EQ(entry(1).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runningPort(2), clone.path());
    EXPECT_EQ(setting(L"Device0", L"SerialPort"), pty1.path());
}

// Between two checks the adapter moved: the refresh button moves the device,
// still running on the old name, and reports it as reconnected; the next
// check restarts it there.
TEST_F(AdapterFollowTest, RefreshMovesALoadedDeviceAndTheCheckRestartsIt) {
    addSerial(L"A", pty1.path(), 1);
    clickRow(0);
    Pty pty3;
    ports.ports = {pty2.path(), pty3.path()};
    ports.adapters = {{pty3.path(), kPad}};
    window.onCommand(IDC_REFRESH_PORTS, CMD_CLICKED);
    EXPECT_TRUE(debugSaw(movedLine(L"A", pty1.path(), pty3.path())));
    EXPECT_EQ(entry(0).settings.SerialPort, pty3.path());
    EXPECT_EQ(entry(0).statusNote(), L"串口已连接，可以点击\"重新加载\"按钮");
    EXPECT_EQ(setting(L"Device0", L"SerialPort"), pty3.path());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"串口状态已更新");
    EXPECT_NE(boxes()[0].text.find(L"以下设备的串口已重新连接:\n\u2022 A\n"), std::wstring::npos);
    EXPECT_EQ(window.form().readForm().SerialPort, pty3.path());  // the selected device's form
    tick();
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    EXPECT_EQ(runningPort(1), pty3.path());
    EXPECT_EQ(runtimeCount(), 1);
}

// What the start-up load makes of devices and adapters: one followed, the
// others not (the adapter on two ports, none remembered, the adapter absent,
// the adapter still on its port), the adapter learnt for a device whose
// adapter was not known, and forgotten for one whose port now has an adapter
// without a serial number.
TEST_F(AdapterFollowTest, StartUpFollowsOnlyAKnownAdapterOnOnePort) {
    Pty moved, taken, learnt;
    ports.ports = {pty1.path(),   pty2.path(),     moved.path(),   taken.path(),
                   learnt.path(), L"/dev/ttyUSB8", L"/dev/ttyUSB9"};
    ports.adapters = {{pty1.path(), kPad},           {moved.path(), L"ID-MOVED"},    {taken.path(), L"ID-TAKEN"},
                      {learnt.path(), L"ID-LEARNT"}, {L"/dev/ttyUSB8", L"ID-TWICE"}, {L"/dev/ttyUSB9", L"ID-TWICE"},
                      {pty2.path(), L"ID-OTHER"}};
    struct Device {
        const char* name;
        std::wstring port;
        const char* adapter;
    };
    const std::vector<Device> devices = {
        {"Moved", L"/dev/ttyUSB0", "ID-MOVED"},    // 0: followed
        {"Twice", L"/dev/ttyUSB1", "ID-TWICE"},    // 1: two ports claim it
        {"NoId", L"/dev/ttyUSB2", ""},             // 2: nothing remembered
        {"Absent", L"/dev/ttyUSB3", "ID-ABSENT"},  // 3: not plugged in
        {"Stays", pty1.path(), nullptr},           // 4: on its port (kPad)
        {"Taken", pty2.path(), "ID-TAKEN"},        // 5: another adapter has its name
        {"Learnt", learnt.path(), ""},             // 6: adapter seen for the first time
    };
    std::string file = "[General]\nDeviceCount=" + std::to_string(devices.size()) + "\n";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Device& d = devices[i];
        file += "[Device" + std::to_string(i) + "]\nName=" + d.name +
                "\nConnectionType=0\nSerialPort=" + toUtf8(d.port) + "\nJoystickId=" + std::to_string(i + 1) + "\n";
        const std::string adapter = d.adapter != nullptr ? d.adapter : toUtf8(kPad);
        if (!adapter.empty()) file += "AdapterId=" + adapter + "\n";
    }
    writeSettings(file);
    const std::size_t mark = debug.size();
    window.onCreate();
    const auto lines = debugSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), movedLine(L"Moved", L"/dev/ttyUSB0", moved.path())), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), movedLine(L"Taken", pty2.path(), taken.path())), lines.end());
    const std::vector<std::wstring> expectedPorts = {moved.path(), L"/dev/ttyUSB1", L"/dev/ttyUSB2", L"/dev/ttyUSB3",
                                                     pty1.path(),  taken.path(),    learnt.path()};
    const std::vector<std::wstring> expectedAdapters = {L"ID-MOVED", L"ID-TWICE", L"<absent>", L"ID-ABSENT",
                                                        kPad,        L"ID-TAKEN", L"ID-LEARNT"};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::wstring section = L"Device" + std::to_wstring(i);
        EXPECT_EQ(entry(i).settings.SerialPort, expectedPorts[i]) << devices[i].name;
        EXPECT_EQ(setting(section.c_str(), L"SerialPort"), expectedPorts[i]) << devices[i].name;
        EXPECT_EQ(setting(section.c_str(), L"AdapterId"), expectedAdapters[i]) << devices[i].name;
        const bool runs = i == 0 || i >= 4;
        EXPECT_EQ(entry(i).loadStatus, runs ? LoadStatus::Loaded : LoadStatus::Failed) << devices[i].name;
        if (runs) {
            EXPECT_EQ(runningPort(static_cast<unsigned>(i + 1)), expectedPorts[i]) << devices[i].name;
        }
    }
    // The adapter without a serial number on a device's port replaces the
    // remembered one once that is nowhere to be seen.
    ports.ports = {pty2.path(), moved.path(), taken.path(), learnt.path()};
    ports.adapters = {{moved.path(), L"ID-MOVED"}, {taken.path(), L"ID-TAKEN"}, {learnt.path(), L"ID-LEARNT"}};
    window.onCommand(IDC_REFRESH_PORTS, CMD_CLICKED);
    ports.ports.push_back(pty1.path());
    tick();
    EXPECT_EQ(setting(L"Device4", L"AdapterId"), L"<absent>");
    EXPECT_EQ(entry(4).loadStatus, LoadStatus::Loaded);
}

}  // namespace
}  // namespace shelltest
