// The device form and the device list rows: what readForm makes of the
// controls, what fillForm shows, and the five cells of a row.
#include "shell/device_list.h"
#include "shell/shaping_editor.h"
#include "tests/shell/shell_test_support.h"

#include <climits>

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {
namespace {

// Fixture for the form tests: two fixed port names, not real devices, are listed before creation,
// so the port box holds them in this order at indexes 0 and 1.
class FormTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ports.ports = {L"/dev/ttyUSB0", L"/dev/ttyUSB1"};
        create();
    }
};

// One case: the text typed into the ID field and the unsigned JoystickId that readForm must give
// for it.
struct NumberCase {
    std::wstring text;
    unsigned id;
};

TEST_F(FormTest, NumbersReadAsLeadingSignedDecimal) {
    // Leading spaces are skipped and "+" is taken. Reading stops at the first non-digit. "-3"
    // wraps to the unsigned value of −3. A value too large for an int is held at INT_MAX. Only the
    // first 31 characters are read, so the 32-character text loses its final 5 and reads 4.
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
        // The text, converted to UTF-8, labels the case that failed.
        EXPECT_EQ(window.form().readForm().JoystickId, c.id) << toUtf8(c.text);
    }
    // The UDP port is read as a signed number with no range check here; −70000 comes back as
    // typed, and the range is enforced only when a device is added or applied.
    view.choose(IDC_CONNECTION_TYPE, 1);
    view.typeText(IDC_UDP_PORT, L" -70000x");
    EXPECT_EQ(window.form().readForm().UdpPort, -70000);
}

TEST_F(FormTest, SerialAndUdpRecordsCarryTheDefaultsOfTheOtherKind) {
    // A 300-character name is cut to 255 characters in the record.
    view.typeText(IDC_DEVICE_NAME, std::wstring(300, L'名'));
    // Index 1 of each box: /dev/ttyUSB1 in the port box and 9600 in the rate box.
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 1);
    view.setChecked(IDC_INVERT_X, true);
    DeviceSettings serial = window.form().readForm();
    EXPECT_EQ(serial.Name, std::wstring(255, L'名'));
    EXPECT_EQ(serial.ConnectionType, 0);
    EXPECT_EQ(serial.SerialPort, L"/dev/ttyUSB1");
    EXPECT_EQ(serial.BaudRate, 9600);
    // A serial record still carries the UDP default 5000. A UDP record carries an empty port and
    // 115200, so each kind fills the other kind's fields with defaults.
    EXPECT_EQ(serial.UdpPort, 5000);
    EXPECT_TRUE(serial.InvertXAxis);
    EXPECT_FALSE(serial.InvertYAxis);

    // The same form, switched to UDP, is read again.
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
    // After enumerating an empty port list, the port box has no selection, and readForm gives an
    // empty SerialPort.
    window.enumeratePorts();
    EXPECT_EQ(window.form().readForm().SerialPort, L"");
}

TEST_F(FormTest, FillFormShowsAnUnlistedPortAndKeepsTheRateSelection) {
    // These selections are made before fillForm so the test can show what fillForm keeps: the rate
    // stays at index 2 because 12345 matches no item.
    view.choose(IDC_SERIAL_PORT, 1);
    view.choose(IDC_BAUD_RATE, 2);
    // Starting from formDefaults means only the fields set below differ from a new device.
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
    // The appended port lives only in the box; the window's own port list keeps just the system's
    // two ports.
    EXPECT_EQ(window.portList(), (std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyUSB1"}));
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 2);
    EXPECT_EQ(view.controlText(IDC_DEVICE_ID), L"9");
    EXPECT_TRUE(view.isChecked(IDC_INVERT_Y));
    EXPECT_FALSE(view.isChecked(IDC_INVERT_X));
    // A port enumeration keeps the shown port selected.
    window.enumeratePorts();
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 2);
    EXPECT_EQ(window.form().readForm().SerialPort, L"/dev/serial/by-id/usb-Hand-if00");
    // A listed port is selected at its own index, 0, and the entry appended for the earlier device
    // is taken out of the box.
    s.SerialPort = L"/dev/ttyUSB0";
    s.BaudRate = 38400;
    window.form().fillForm(s);
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    EXPECT_EQ(view.controls[IDC_SERIAL_PORT].items, window.portList());  // the other device's port left the box
    // 38400 is the fourth rate item, so it is selected at index 3.
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 3);
    // UDP: the serial selections and the form's kind follow.
    s.ConnectionType = 1;
    s.UdpPort = 4321;
    window.form().fillForm(s);
    EXPECT_EQ(view.comboSelection(IDC_CONNECTION_TYPE), 1);
    EXPECT_EQ(view.controlText(IDC_UDP_PORT), L"4321");
    // Filling a UDP record leaves the serial port selection where the last fill put it.
    EXPECT_EQ(view.comboSelection(IDC_SERIAL_PORT), 0);
    EXPECT_TRUE(view.isControlVisible(IDC_UDP_PORT));
    EXPECT_FALSE(view.isControlVisible(IDC_BAUD_RATE));
}

struct ShapingCase {
    // One case: the shaping field typed into, the text typed, and the value readForm must give for
    // that field.
    int id;  // the field typed into
    std::wstring text;
    int read;  // what readForm gives for it
};

// Maps a shaping field's id to its member of the record; any id not named, here only
// IDC_INPUT_TIMEOUT, gives InputTimeoutMs.
int shapingValue(const DeviceSettings& s, int id) {
    switch (id) {
    case IDC_DEAD_ZONE_X:
        return s.DeadZoneX;
    case IDC_DEAD_ZONE_Y:
        return s.DeadZoneY;
    case IDC_CENTER_X:
        return s.CenterX;
    case IDC_CENTER_Y:
        return s.CenterY;
    default:
        return s.InputTimeoutMs;
    }
}

// The five shaping fields, in the order the loops check them.
constexpr int kShapingFields[] = {IDC_DEAD_ZONE_X, IDC_DEAD_ZONE_Y, IDC_CENTER_X, IDC_CENTER_Y, IDC_INPUT_TIMEOUT};

// The live monitor's shaping fields. Empty is 0 (the default); out of range
// is held at the nearest end, as the settings file is read; the rest reads
// as the other number fields do.
TEST_F(FormTest, ShapingFieldsReadClampedToTheirRanges) {
    // The cases show the ranges: dead zones 0 to 50, centres −100 to 100, timeout 0 to 3600000. A
    // lone "-" reads 0. 99999999999 is first held at INT_MAX and then clamped to 3600000.
    const std::vector<ShapingCase> cases = {
        {IDC_DEAD_ZONE_X, L"", 0},
        {IDC_DEAD_ZONE_X, L"12", 12},
        {IDC_DEAD_ZONE_X, L"50", 50},
        {IDC_DEAD_ZONE_X, L"51", 50},
        {IDC_DEAD_ZONE_X, L"-3", 0},
        {IDC_DEAD_ZONE_X, L"7x", 7},
        {IDC_DEAD_ZONE_Y, L"30", 30},
        {IDC_DEAD_ZONE_Y, L"999", 50},
        {IDC_CENTER_X, L"-100", -100},
        {IDC_CENTER_X, L"-101", -100},
        {IDC_CENTER_X, L"250", 100},
        {IDC_CENTER_X, L"-", 0},
        {IDC_CENTER_Y, L"-7", -7},
        {IDC_CENTER_Y, L"", 0},
        {IDC_INPUT_TIMEOUT, L"", 0},
        {IDC_INPUT_TIMEOUT, L"1500", 1500},
        {IDC_INPUT_TIMEOUT, L"3600000", 3600000},
        {IDC_INPUT_TIMEOUT, L"3600001", 3600000},
        {IDC_INPUT_TIMEOUT, L"99999999999", 3600000},
    };
    for (const ShapingCase& c : cases) {
        // Every field is reset to "0" first, so only the typed field may read other than 0.
        for (int id : kShapingFields) view.typeText(id, L"0");
        view.typeText(c.id, c.text);
        // withFieldsOf takes the record it is given and replaces only its shaping fields with what
        // the view shows; formDefaults has all of them at 0.
        const DeviceSettings s = ShapingEditor::withFieldsOf(view, DeviceForm::formDefaults());
        for (int id : kShapingFields)
            EXPECT_EQ(shapingValue(s, id), id == c.id ? c.read : 0) << "field " << c.id << " " << toUtf8(c.text);
    }
}

TEST_F(FormTest, ShapingFieldsStartAtTheDefaultsAndShowADevicesValues) {
    // A new device: every field of its monitor shows 0, the defaults.
    addUdp(L"Net", freeUdpPort(), 3);
    // The row is selected first, so the monitor opens on that device.
    clickRow(0);
    window.onCommand(IDC_OPEN_MONITOR, CMD_CLICKED);
    ASSERT_TRUE(window.liveMonitor().isOpen());
    for (int id : kShapingFields) EXPECT_EQ(view.controlText(id), L"0") << id;
    const DeviceSettings none = DeviceForm::formDefaults();
    const DeviceSettings read = ShapingEditor::withFieldsOf(view, entry(0).settings);
    for (int id : kShapingFields) {
        EXPECT_EQ(shapingValue(none, id), 0) << id;
        EXPECT_EQ(shapingValue(read, id), 0) << id;
    }
    DeviceSettings s = DeviceForm::formDefaults();
    s.DeadZoneX = 12;
    s.DeadZoneY = 50;
    s.CenterX = -100;
    s.CenterY = 7;
    s.InputTimeoutMs = 2500;
    // showValues writes the five numbers as text. Reading them back gives the same record, and
    // showing the defaults puts "0" back in every field.
    ShapingEditor::showValues(view, s);
    const std::pair<int, std::wstring> shown[] = {{IDC_DEAD_ZONE_X, L"12"},
                                                  {IDC_DEAD_ZONE_Y, L"50"},
                                                  {IDC_CENTER_X, L"-100"},
                                                  {IDC_CENTER_Y, L"7"},
                                                  {IDC_INPUT_TIMEOUT, L"2500"}};
    for (const auto& [id, text] : shown) EXPECT_EQ(view.controlText(id), text) << id;
    const DeviceSettings back = ShapingEditor::withFieldsOf(view, DeviceForm::formDefaults());
    for (int id : kShapingFields) EXPECT_EQ(shapingValue(back, id), shapingValue(s, id)) << id;
    ShapingEditor::showValues(view, DeviceForm::formDefaults());
    for (int id : kShapingFields) EXPECT_EQ(view.controlText(id), L"0") << id;
}

// A device added without touching the fields is saved as before they came:
// none of their keys.
TEST_F(FormTest, AddingWithUntouchedShapingFieldsWritesNoneOfTheirKeys) {
    addUdp(L"Net", freeUdpPort(), 3);
    // setting() gives "<absent>" when the key is missing from the file.
    for (const wchar_t* key : {L"DeadZoneX", L"DeadZoneY", L"CenterX", L"CenterY", L"InputTimeoutMs"})
        EXPECT_EQ(setting(L"Device0", key), L"<absent>") << toUtf8(key);
}

// Fixture for the live monitor's Apply and Cancel: the settings file holds one UDP device with two
// shaping keys and UdpAllowedSenders, a key the form has no field for.
class ShapingTest : public FormTest {
protected:
    // One UDP device with shaping values and a key the window never shows,
    // its monitor open.
    void openMonitoredDevice() {
        writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort=" +
                      std::to_string(freeUdpPort()) +
                      "\nJoystickId=3\nUdpAllowedSenders=127.0.0.1\nDeadZoneX=10\nInputTimeoutMs=900\n");
        // The fixture has already created the window, so a second onCreate loads the file written
        // just above; it must make exactly one runtime object.
        window.onCreate();
        ASSERT_EQ(runtimeCount(), 1);
        clickRow(0);
        window.onCommand(IDC_OPEN_MONITOR, CMD_CLICKED);
        ASSERT_TRUE(window.liveMonitor().isOpen());
    }
};

// The monitor's Apply takes the fields as typed (clamped), restarts the
// device with them and saves them; set back to 0 their keys leave the file.
// The keys the window does not show are kept.
TEST_F(ShapingTest, ApplyTakesTheShapingFieldsAndKeepsTheHiddenKeys) {
    openMonitoredDevice();
    const auto before = runtimeList()[0];
    EXPECT_EQ(view.controlText(IDC_DEAD_ZONE_X), L"10");
    EXPECT_EQ(view.controlText(IDC_INPUT_TIMEOUT), L"900");
    EXPECT_EQ(view.controlText(IDC_DEAD_ZONE_X_LABEL), L"死区X(%):");
    EXPECT_EQ(view.controlText(IDC_MONITOR_APPLY), L"应用");
    EXPECT_EQ(view.controlText(IDC_MONITOR_CANCEL), L"取消");
    // 80 is above the dead-zone range and must be stored as 50. CenterY's field still shows 0, so
    // its key stays out of the file.
    view.typeText(IDC_DEAD_ZONE_Y, L"80");
    view.typeText(IDC_CENTER_X, L"-12");
    view.typeText(IDC_INPUT_TIMEOUT, L"2500");
    boxes().clear();
    window.onCommand(IDC_MONITOR_APPLY, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"成功");
    const DeviceSettings& applied = entry(0).settings;
    EXPECT_EQ(applied.DeadZoneX, 10);
    EXPECT_EQ(applied.DeadZoneY, 50);
    EXPECT_EQ(applied.CenterX, -12);
    EXPECT_EQ(applied.CenterY, 0);
    EXPECT_EQ(applied.InputTimeoutMs, 2500);
    EXPECT_EQ(applied.UdpAllowedSenders, L"127.0.0.1");
    ASSERT_EQ(runtimeCount(), 1);
    // The runtime list holds pointers, so a different pointer shows that a new runtime object
    // replaced the old one.
    EXPECT_NE(runtimeList()[0], before);                  // restarted with them
    EXPECT_EQ(view.controlText(IDC_DEAD_ZONE_Y), L"50");  // the monitor shows what was kept
    EXPECT_EQ(setting(L"Device0", L"DeadZoneY"), L"50");
    EXPECT_EQ(setting(L"Device0", L"CenterX"), L"-12");
    EXPECT_EQ(setting(L"Device0", L"InputTimeoutMs"), L"2500");
    EXPECT_EQ(setting(L"Device0", L"CenterY"), L"<absent>");
    EXPECT_TRUE(window.liveMonitor().isOpen());  // still on the device
    EXPECT_EQ(view.selectedDeviceRow(), 0);

    // Empty fields read 0, so every shaping key leaves the file, while the hidden
    // UdpAllowedSenders key stays.
    for (int id : kShapingFields) view.typeText(id, L"");
    window.onCommand(IDC_MONITOR_APPLY, CMD_CLICKED);
    EXPECT_EQ(boxes().back().caption, L"成功");
    for (const wchar_t* key : {L"DeadZoneX", L"DeadZoneY", L"CenterX", L"CenterY", L"InputTimeoutMs"})
        EXPECT_EQ(setting(L"Device0", key), L"<absent>") << toUtf8(key);
    EXPECT_EQ(setting(L"Device0", L"UdpAllowedSenders"), L"127.0.0.1");
}

// Cancel puts the stored values back and changes nothing else.
TEST_F(ShapingTest, CancelShowsTheStoredValuesAgain) {
    // Cancel refills the fields from the entry's stored settings. It raises no box, keeps the same
    // runtime object and leaves the file as it was.
    openMonitoredDevice();
    const auto before = runtimeList()[0];
    view.typeText(IDC_DEAD_ZONE_X, L"33");
    view.typeText(IDC_CENTER_Y, L"-5");
    boxes().clear();
    window.onCommand(IDC_MONITOR_CANCEL, CMD_CLICKED);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(view.controlText(IDC_DEAD_ZONE_X), L"10");
    EXPECT_EQ(view.controlText(IDC_CENTER_Y), L"0");
    EXPECT_EQ(entry(0).settings.DeadZoneX, 10);
    EXPECT_EQ(setting(L"Device0", L"DeadZoneX"), L"10");
    EXPECT_EQ(setting(L"Device0", L"CenterY"), L"<absent>");
    EXPECT_EQ(runtimeList()[0], before);
}

// The form's 应用修改 keeps the device's stored shaping values, whatever the
// monitor's fields hold.
TEST_F(ShapingTest, TheFormsApplyKeepsTheStoredShaping) {
    openMonitoredDevice();
    // The 33 typed into the monitor is ignored by the form's Apply, which takes only the rename.
    view.typeText(IDC_DEAD_ZONE_X, L"33");
    view.typeText(IDC_DEVICE_NAME, L"Renamed");
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes().back().caption, L"成功");
    EXPECT_EQ(entry(0).settings.Name, L"Renamed");
    EXPECT_EQ(entry(0).settings.DeadZoneX, 10);
    EXPECT_EQ(entry(0).settings.InputTimeoutMs, 900);
    EXPECT_EQ(setting(L"Device0", L"DeadZoneX"), L"10");
    EXPECT_EQ(setting(L"Device0", L"InputTimeoutMs"), L"900");
}

// The fields follow the language with the rest of the window.
TEST_F(ShapingTest, CaptionsFollowTheLanguage) {
    openMonitoredDevice();
    // switchLanguage toggles, so the second call brings the Chinese captions back.
    window.switchLanguage();
    EXPECT_EQ(view.controlText(IDC_DEAD_ZONE_X_LABEL), L"Dead zone X (%):");
    EXPECT_EQ(view.controlText(IDC_INPUT_TIMEOUT_LABEL), L"Input timeout (ms):");
    EXPECT_EQ(view.controlText(IDC_MONITOR_APPLY), L"Apply");
    EXPECT_EQ(view.controlText(IDC_MONITOR_CANCEL), L"Cancel");
    window.switchLanguage();
    EXPECT_EQ(view.controlText(IDC_CENTER_X_LABEL), L"中心X:");
}

// One key press: the field's text, the selection [start, end) that the key replaces, the character
// typed, and whether the field takes it.
struct SignedKeyCase {
    std::wstring text;
    std::size_t start;
    std::size_t end;
    wchar_t typed;
    bool taken;
};

// What a toolkit without a validator (Win32) lets into a centre trim.
TEST(SignedNumberField, TakesDigitsAndALeadingMinus) {
    // A digit is refused only where it would land in front of a leading minus that stays. A minus
    // is taken only at position 0, and only if no minus remains after it. Letters, space and "+"
    // are refused, while backspace and 0x16 pass. For example, ("-12", 0, 1, '-') replaces the
    // minus with a minus, so it is taken.
    const SignedKeyCase cases[] = {
        {L"", 0, 0, L'-', true},     {L"", 0, 0, L'5', true},    {L"12", 2, 2, L'3', true},
        {L"12", 0, 0, L'-', true},   {L"12", 1, 1, L'-', false}, {L"-12", 0, 0, L'-', false},
        {L"-12", 0, 0, L'4', false}, {L"-12", 1, 1, L'4', true}, {L"-12", 0, 3, L'4', true},
        {L"-12", 0, 1, L'-', true},  {L"-12", 0, 1, L'7', true}, {L"12", 2, 2, L'a', false},
        {L"12", 2, 2, L' ', false},  {L"12", 2, 2, L'+', false}, {L"12", 2, 2, L'\b', true},
        {L"12", 0, 2, 0x16, true},  // Ctrl+V
    };
    for (const SignedKeyCase& c : cases)
        EXPECT_EQ(signedNumberTakes(c.text, c.start, c.end, c.typed), c.taken)
            << toUtf8(c.text) << " [" << c.start << "," << c.end << ") " << static_cast<int>(c.typed);
}

// One row case: the connection type, the raw status value and the five cells expected.
struct RowCase {
    int type;
    int status;
    WindowView::DeviceRow row;
};

TEST_F(FormTest, RowsShowKindConnectionIdAndState) {
    // Type 0 shows port and rate, and type 1 shows the UDP port. Type 7 leaves both cells empty.
    // Status 0 is loaded and 1 is failed; 2 and 5 show the unknown state. The failure note never
    // appears in a row.
    const std::vector<RowCase> cases = {
        {0, 0, {L"N", L"串口", L"COM3 / 115200", L"3", L"已加载"}},
        {1, 1, {L"N", L"UDP", L"端口: 5000", L"3", L"加载失败"}},
        {7, 2, {L"N", L"", L"", L"3", L"未知"}},
        {0, 5, {L"N", L"串口", L"COM3 / 115200", L"3", L"未知"}},
    };
    for (const RowCase& c : cases) {
        // The entry is built from the defaults, a status cast from the raw value and a failure
        // with its note.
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
    // A list with fewer than five columns is rebuilt with all five titles and widths.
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
    // The file's rate of 12345 is not one of the rate items.
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Odd\nConnectionType=0\nSerialPort=" + toUtf8(pty.path()) +
                  "\nBaudRate=12345\nJoystickId=2\n");
    window.onCreate();
    ASSERT_EQ(entry(0).loadStatus, LoadStatus::Loaded);
    clickRow(0);
    EXPECT_EQ(view.comboSelection(IDC_BAUD_RATE), 5);  // 12345 is not an item
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    EXPECT_EQ(boxes().back().caption, L"成功");
    // The rate is saved as the box shows it, index 5 (115200), not as the file had it.
    EXPECT_EQ(setting(L"Device0", L"BaudRate"), L"115200");
}

TEST_F(FormTest, ApplyingAChangeKeepsAPortTheSystemDoesNotList) {
    Pty pty;
    // The pseudo-terminal gets a name outside the system's list. Marking it as present lets the
    // load's existence check pass, so the device loads even though the port box did not list it.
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
    // The port stays the device's own name in the entry, the file and the restarted runtime
    // object, because fillForm appended it to the box and readForm read it back.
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

// Parameterised over port texts; each case's label names its test instance.
class UdpPortRangeTest : public FormTest, public ::testing::WithParamInterface<UdpPortCase> {};

TEST_P(UdpPortRangeTest, AddRefusesAPortOutsideTheRange) {
    // The form is filled with port 0, and the typed text then replaces it.
    fillUdpForm(L"Net", 0, 3);
    view.typeText(IDC_UDP_PORT, GetParam().text);
    window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    // An accepted port leaves one success box, and the test ends there.
    if (!GetParam().refused) {
        EXPECT_EQ(boxes()[0].caption, L"设备添加成功");
        return;
    }
    // A refused port gives an error box, owned by the configuration window, that quotes the text
    // as typed. No entry and no runtime object are made.
    EXPECT_EQ(boxes()[0], (BoxRecord{L"UDP端口 " + GetParam().text + L" 无效。\n\n端口必须在 1 到 65535 之间。",
                                     L"端口无效", BoxIcon::Error, BoxButtons::Ok, BoxOwner::ConfigWindow}));
    EXPECT_TRUE(window.deviceEntries().empty());
    EXPECT_EQ(runtimeCount(), 0);
}

// The accepted case uses a port that freeUdpPort returns when the instances are made.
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
    // The refused Apply keeps the stored port and the running device.
    window.onCommand(IDC_APPLY_MODIFICATION, CMD_CLICKED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"端口无效");
    EXPECT_EQ(entry(0).settings.UdpPort, port);
    EXPECT_EQ(runtimeCount(), 1);
}

TEST_F(FormTest, APortOutsideTheRangeInTheSettingsFileLoadsAsFailed) {
    writeSettings("[General]\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort=70001\nJoystickId=2\n");
    // An out-of-range port in the file still gives a listed entry, marked Failed with the range
    // note and no runtime object.
    window.onCreate();
    ASSERT_EQ(window.deviceEntries().size(), 1u);
    EXPECT_EQ(entry(0).loadStatus, LoadStatus::Failed);
    EXPECT_EQ(entry(0).statusNote(), L"UDP端口无效，端口必须在 1 到 65535 之间");
    EXPECT_EQ(runtimeCount(), 0);
    EXPECT_EQ(setting(L"Device0", L"UdpPort"), L"70001");  // kept for the user to correct
}

}  // namespace
}  // namespace shelltest
