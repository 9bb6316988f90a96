// The device form and the device list rows: what readForm makes of the
// controls, what fillForm shows, and the five cells of a row.
#include "shell/device_list.h"
#include "tests/shell/shell_test_support.h"

#include <climits>

namespace shelltest {
namespace {

class FormTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ports.ports = {L"/dev/ttyUSB0", L"/dev/ttyUSB1"};
        create();
    }
};

struct NumberCase {
    std::wstring text;
    unsigned id;
};

TEST_F(FormTest, NumbersReadAsLeadingSignedDecimal) {
    const std::vector<NumberCase> cases = {
        {L"", 0u},
        {L"0", 0u},
        {L"7", 7u},
        {L"  12", 12u},
        {L"+5", 5u},
        {L"12abc", 12u},
        {L"-3", static_cast<unsigned>(-3)},
        {L"abc", 0u},
        {L"99999999999", static_cast<unsigned>(INT_MAX)},
        {L"0000000000000000000000000000004", 4u},
        {L"00000000000000000000000000000045", 4u},  // read up to 31 characters
    };
    for (const NumberCase& c : cases) {
        view.typeText(IDC_DEVICE_ID, c.text);
        EXPECT_EQ(window.form().readForm().JoystickId, c.id) << toUtf8(c.text);
    }
    view.choose(IDC_CONNECTION_TYPE, 1);
    view.typeText(IDC_UDP_PORT, L" -70000x");
    EXPECT_EQ(window.form().readForm().UdpPort, -70000);
}

TEST_F(FormTest, SerialAndUdpRecordsCarryTheDefaultsOfTheOtherKind) {
    view.typeText(IDC_DEVICE_NAME, std::wstring(300, L'名'));
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 1);
    view.setChecked(IDC_INVERT_X, true);
    DeviceSettings serial = window.form().readForm();
    EXPECT_EQ(serial.Name, std::wstring(255, L'名'));
    EXPECT_EQ(serial.ConnectionType, 0);
    EXPECT_EQ(serial.SerialPort, L"/dev/ttyUSB1");
    EXPECT_EQ(serial.BaudRate, 9600);
    EXPECT_EQ(serial.UdpPort, 5000);
    EXPECT_TRUE(serial.InvertXAxis);
    EXPECT_FALSE(serial.InvertYAxis);

    view.choose(IDC_CONNECTION_TYPE, 1);
    view.typeText(IDC_UDP_PORT, L"7001");
    DeviceSettings udp = window.form().readForm();
    EXPECT_EQ(udp.ConnectionType, 1);
    EXPECT_EQ(udp.SerialPort, L"");
    EXPECT_EQ(udp.BaudRate, 115200);
    EXPECT_EQ(udp.UdpPort, 7001);
}

TEST_F(FormTest, EmptyPortListReadsEmptySerialPort) {
    ports.ports.clear();
    window.enumeratePorts();
    EXPECT_EQ(window.form().readForm().SerialPort, L"");
}

TEST_F(FormTest, FillFormShowsAnUnlistedPortAndKeepsTheRateSelection) {
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 2);
    DeviceSettings s = DeviceForm::formDefaults();
    s.Name = L"Hand";
    s.SerialPort = L"/dev/serial/by-id/usb-Hand-if00";
    s.BaudRate = 12345;
    s.JoystickId = 9;
    s.InvertYAxis = true;
    window.form().fillForm(s);
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"Hand");
    // The device's own port is shown (after the system's ports), so reading
    // the form back keeps it.
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items,
              (std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyUSB1", L"/dev/serial/by-id/usb-Hand-if00"}));
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 2);
    EXPECT_EQ(window.form().readForm().SerialPort, L"/dev/serial/by-id/usb-Hand-if00");
    EXPECT_EQ(window.portList(), (std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyUSB1"}));
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 2);
    EXPECT_EQ(view.controlText(IDC_DEVICE_ID), L"9");
    EXPECT_TRUE(view.isChecked(IDC_INVERT_Y));
    EXPECT_FALSE(view.isChecked(IDC_INVERT_X));
    // A port enumeration keeps the shown port selected.
    window.enumeratePorts();
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 2);
    EXPECT_EQ(window.form().readForm().SerialPort, L"/dev/serial/by-id/usb-Hand-if00");
    s.SerialPort = L"/dev/ttyUSB0";
    s.BaudRate = 38400;
    window.form().fillForm(s);
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items, window.portList());  // the other device's port left the box
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 3);
    // UDP: the serial selections and the form's kind follow.
    s.ConnectionType = 1;
    s.UdpPort = 4321;
    window.form().fillForm(s);
    EXPECT_EQ(view.comboSelection(IDC_CONNECTION_TYPE), 1);
    EXPECT_EQ(view.controlText(IDC_UDP_PORT), L"4321");
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    EXPECT_TRUE(view.isControlVisible(IDC_UDP_PORT));
    EXPECT_FALSE(view.isControlVisible(IDC_BAUD_RATE));
}

struct RowCase {
    int type;
    int status;
    WindowView::DeviceRow row;
};

TEST_F(FormTest, RowsShowKindConnectionIdAndState) {
    const std::vector<RowCase> cases = {
        {0, 0, {L"N", L"串口", L"COM3 / 115200", L"3", L"已加载"}},
        {1, 1, {L"N", L"UDP", L"端口: 5000", L"3", L"加载失败"}},
        {7, 2, {L"N", L"", L"", L"3", L"未知"}},
        {0, 5, {L"N", L"串口", L"COM3 / 115200", L"3", L"未知"}},
    };
    for (const RowCase& c : cases) {
        DeviceEntry e{
            DeviceForm::formDefaults(), static_cast<LoadStatus>(c.status), {FailureReason::DeviceRefused, L"note"}};
        e.settings.Name = L"N";
        e.settings.ConnectionType = c.type;
        e.settings.SerialPort = L"COM3";
        e.settings.JoystickId = 3;
        EXPECT_EQ(deviceRowOf(e), c.row);
    }
}

TEST_F(FormTest, RefreshRebuildsAListWithTooFewColumns) {
    view.columns = {{L"only", 50}, {L"two", 50}};
    window.refreshDeviceList();
    ASSERT_EQ(view.columns.size(), 5u);
    const std::vector<std::pair<std::wstring, int>> expected = {
        {L"设备名称", 120}, {L"连接类型", 80}, {L"连接详情", 120}, {L"设备ID", 60}, {L"状态", 80}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view.columns[i].title, expected[i].first);
        EXPECT_EQ(view.columns[i].width, expected[i].second);
    }
}

TEST_F(FormTest, ApplyingADeviceWithAnUnlistedRateSavesTheShownRate) {
    Pty pty;
    ports.ports = {pty.path()};
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Odd\nConnectionType=0\nSerialPort=" + toUtf8(pty.path()) +
                  "\nBaudRate=12345\nJoystickId=2\n");
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    clickRow(0);
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 5);  // 12345 is not an item
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes().back().caption, L"成功");
    EXPECT_EQ(setting(L"Device0", L"BaudRate"), L"115200");
}

TEST_F(FormTest, ApplyingAChangeKeepsAPortTheSystemDoesNotList) {
    Pty pty;
    const std::wstring link = unlistedPortName(pty, root_);
    ports.ports = {L"/dev/ttyUSB0"};
    ports.present = {link};
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort=" + toUtf8(link) +
                  "\nBaudRate=115200\nJoystickId=2\n");
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    clickRow(0);
    view.typeText(IDC_DEVICE_NAME, L"Pad2");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(boxes().back().caption, L"成功");
    EXPECT_EQ(entry(0).settings.SerialPort, link);
    EXPECT_EQ(setting(L"Device0", L"SerialPort"), link);
    ASSERT_EQ(runtimeCount(), 1);
    EXPECT_EQ(runtimeList()[0]->SerialPort, link);
}

struct UdpPortCase {
    const char* label;
    std::wstring text;
    bool refused;
};

class UdpPortRangeTest : public FormTest, public ::testing::WithParamInterface<UdpPortCase> {};

TEST_P(UdpPortRangeTest, AddRefusesAPortOutsideTheRange) {
    fillUdpForm(L"Net", 0, 3);
    view.typeText(IDC_UDP_PORT, GetParam().text);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    if (!GetParam().refused) {
        EXPECT_EQ(boxes()[0].caption, L"设备添加成功");
        return;
    }
    EXPECT_EQ(boxes()[0], (BoxRecord{L"UDP端口 " + GetParam().text + L" 无效。\n\n端口必须在 1 到 65535 之间。",
                                     L"端口无效", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}));
    EXPECT_TRUE(window.deviceEntries().empty());
    EXPECT_EQ(runtimeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UdpPortRangeTest,
                         ::testing::Values(UdpPortCase{"zero", L"0", true}, UdpPortCase{"negative", L"-1", true},
                                           UdpPortCase{"above", L"70001", true},
                                           UdpPortCase{"justAbove", L"65536", true},
                                           UdpPortCase{"top", std::to_wstring(freeUdpPort()), false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FormTest, ApplyRefusesAPortOutsideTheRange) {
    const int port = freeUdpPort();
    addUdp(L"Net", port, 3);
    clickRow(0);
    view.typeText(IDC_UDP_PORT, L"70001");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"端口无效");
    EXPECT_EQ(entry(0).settings.UdpPort, port);
    EXPECT_EQ(runtimeCount(), 1);
}

TEST_F(FormTest, APortOutsideTheRangeInTheSettingsFileLoadsAsFailed) {
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort=70001\nJoystickId=2\n");
    window.onCreate();
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"UDP端口无效，端口必须在 1 到 65535 之间");
    EXPECT_EQ(runtimeCount(), 0);
    EXPECT_EQ(setting(L"Device0", L"UdpPort"), L"70001");  // kept for the user to correct
}

}  // namespace
}  // namespace shelltest
