// The device form and the device list rows: what readForm makes of the
// controls, what fillForm shows, and the five cells of a row.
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
        {L"", 0u},        {L"0", 0u},         {L"7", 7u},
        {L"  12", 12u},   {L"+5", 5u},        {L"12abc", 12u},
        {L"-3", static_cast<unsigned>(-3)},   {L"abc", 0u},
        {L"99999999999", static_cast<unsigned>(INT_MAX)},
        {L"0000000000000000000000000000004", 4u},
        {L"00000000000000000000000000000045", 4u},  // read up to 31 characters
    };
    for (const NumberCase& c : cases) {
        view.typeText(IDC_DEVICE_ID, c.text);
        EXPECT_EQ(window.readForm().JoystickId, c.id) << toUtf8(c.text);
    }
    view.choose(IDC_CONNECTION_TYPE, 1);
    view.typeText(IDC_UDP_PORT, L" -70000x");
    EXPECT_EQ(window.readForm().UdpPort, -70000);
}

TEST_F(FormTest, SerialAndUdpRecordsCarryTheDefaultsOfTheOtherKind) {
    view.typeText(IDC_DEVICE_NAME, std::wstring(300, L'名'));
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 1);
    view.setChecked(IDC_INVERT_X, true);
    DeviceSettings serial = window.readForm();
    EXPECT_EQ(serial.Name, std::wstring(255, L'名'));
    EXPECT_EQ(serial.ConnectionType, 0);
    EXPECT_EQ(serial.SerialPort, L"/dev/ttyUSB1");
    EXPECT_EQ(serial.BaudRate, 9600);
    EXPECT_EQ(serial.UdpPort, 5000);
    EXPECT_TRUE(serial.InvertXAxis);
    EXPECT_FALSE(serial.InvertYAxis);

    view.choose(IDC_CONNECTION_TYPE, 1);
    view.typeText(IDC_UDP_PORT, L"7001");
    DeviceSettings udp = window.readForm();
    EXPECT_EQ(udp.ConnectionType, 1);
    EXPECT_EQ(udp.SerialPort, L"");
    EXPECT_EQ(udp.BaudRate, 115200);
    EXPECT_EQ(udp.UdpPort, 7001);
}

TEST_F(FormTest, EmptyPortListReadsEmptySerialPort) {
    ports.ports.clear();
    window.enumeratePorts();
    EXPECT_EQ(window.readForm().SerialPort, L"");
}

TEST_F(FormTest, FillFormKeepsSelectionsForUnknownPortOrRate) {
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 2);
    DeviceSettings s = ConfigWindow::formDefaults();
    s.Name = L"Hand";
    s.SerialPort = L"/dev/ttyGONE";
    s.BaudRate = 12345;
    s.JoystickId = 9;
    s.InvertYAxis = true;
    window.fillForm(s);
    EXPECT_EQ(view.controlText(IDC_DEVICE_NAME), L"Hand");
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 1);
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 2);
    EXPECT_EQ(view.controlText(IDC_DEVICE_ID), L"9");
    EXPECT_TRUE(view.isChecked(IDC_INVERT_Y));
    EXPECT_FALSE(view.isChecked(IDC_INVERT_X));
    s.SerialPort = L"/dev/ttyUSB0";
    s.BaudRate = 38400;
    window.fillForm(s);
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 3);
    // UDP: the serial selections and the form's kind follow.
    s.ConnectionType = 1;
    s.UdpPort = 4321;
    window.fillForm(s);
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
        DeviceEntry e{ConfigWindow::formDefaults(), c.status, L"note"};
        e.settings.Name = L"N";
        e.settings.ConnectionType = c.type;
        e.settings.SerialPort = L"COM3";
        e.settings.JoystickId = 3;
        EXPECT_EQ(ConfigWindow::rowOf(e), c.row);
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
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Odd\nConnectionType=0\nSerialPort=" +
                  toUtf8(pty.path()) + "\nBaudRate=12345\nJoystickId=2\n");
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LOAD_STATUS_LOADED);
    clickRow(0);
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 5);  // 12345 is not an item
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes().back().caption, L"成功");
    EXPECT_EQ(setting(L"Device0", L"BaudRate"), L"115200");
}

}  // namespace
}  // namespace shelltest
