// Axis mapping, inversion and the position report, through the fake driver.
#include <array>
#include <cstring>

#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

struct AxisCase {
    std::int32_t value;
    std::int32_t mapped;
};

// Worked rows: -126 gives (1 × 32768) / 254 = 129.007, truncated to 129. 0 gives (127 × 32768) /
// 254 = 16384, the centre. -128 gives -129 and 128 gives past 32768, so both are clamped to the
// ends.
TEST(DeviceAxisMapping, Table) {
    // ((v + 127) * 32768) / 254, truncated, clamped to 0 .. 32768.
    const std::array<AxisCase, 11> cases{{
        {-128, 0},
        {-127, 0},
        {-126, 129},
        {-63, 8256},
        {-1, 16254},
        {0, 16384},
        {1, 16513},
        {63, 24511},
        {126, 32638},
        {127, 32768},
        {128, 32768},
    }};
    for (const AxisCase& c : cases) EXPECT_EQ(mapAxisToReport(c.value), c.mapped) << "value " << c.value;
}

TEST(DevicePositionReport, LayoutAndButtonMask) {
    // Buttons 1, 3 and 6 pressed set bits 0, 2 and 5, making the mask 0b100101. X -127 maps to 0
    // and Y 127 maps to 32768.
    const VJoyPositionReport report = makePositionReport(7, -127, 127, {true, false, true, false, false, true});
    std::array<unsigned char, 124> bytes{};
    // Copies the report as raw bytes to pin down its layout: the id at byte 0, X and Y as 32-bit
    // values at bytes 16 and 20, and the button mask at byte 76.
    std::memcpy(bytes.data(), &report, bytes.size());
    EXPECT_EQ(bytes[0], 7);
    std::int32_t x, y;
    std::uint32_t mask;
    std::memcpy(&x, &bytes[16], 4);
    std::memcpy(&y, &bytes[20], 4);
    std::memcpy(&mask, &bytes[76], 4);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 32768);
    EXPECT_EQ(mask, 0b100101u);
    // Every other byte of the first 124 must be zero, so a stray write anywhere in that span fails
    // the test.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 0 || (i >= 16 && i < 24) || (i >= 76 && i < 80)) continue;
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// name labels the row in SCOPED_TRACE. x and y are the report values expected after one decode and
// one sendReport.
struct InversionCase {
    const char* name;
    bool invertX;
    bool invertY;
    std::string input;
    std::int32_t x;
    std::int32_t y;
};

class DeviceInversion : public DeviceFixture {};

TEST_F(DeviceInversion, Table) {
    // Inverting swaps the ends. Binary -128 gives 0 plain and 32768 inverted, and inverted X -100
    // gives 32768 where plain -100 gives 0. Inverted Y 50 expects 8256, the table's value for -63.
    const std::array<InversionCase, 8> cases{{
        {"binary -128 inverted", true, false, std::string("\xAA\x80\x00\x00\x2A", 5), 32768, 16384},
        {"binary 127 inverted", true, false, std::string("\xAA\x7F\x00\x00\xD5", 5), 0, 16384},
        {"binary -128 plain", false, false, std::string("\xAA\x80\x00\x00\x2A", 5), 0, 16384},
        {"line 0", false, false, "Joystick_X 0\n", 16384, 16384},
        {"line 100", false, false, "Joystick_X 100\n", 32768, 16384},
        {"line -100", false, false, "Joystick_X -100\n", 0, 16384},
        {"Y inverted only", false, true, "Joystick_X 100\nJoystick_Y 100\n", 32768, 0},
        {"both inverted", true, true, "Joystick_X -100\nJoystick_Y 50\n", 32768, 8256},
    }};
    ASSERT_TRUE(loadVJoyLibrary());
    devtest::ReportWaiter waiter;
    ASSERT_TRUE(waiter.attached());
    for (const InversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSettings settings;
        settings.ConnectionType = 2;  // no source: the test drives the decoder itself
        settings.JoystickId = 4;
        settings.InvertXAxis = c.invertX;
        settings.InvertYAxis = c.invertY;
        // Each row gets a fresh device, so one row's inversion flags or decoded state never carry
        // into the next.
        HIDSimulator device(settings);
        ASSERT_TRUE(device.initialize());
        // Reports pile up in the waiter across rows, so the count is taken first to check that
        // this row added exactly one.
        const std::size_t before = waiter.reports().size();
        ASSERT_TRUE(device.decodeBuffer(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size()));
        device.sendReport();
        const auto reports = waiter.reports();
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_EQ(reports.back().id, 4u);
        EXPECT_EQ(reports.back().x, c.x);
        EXPECT_EQ(reports.back().y, c.y);
    }
}

// Simulation mode decodes but never calls the driver.
TEST_F(DeviceInversion, SimulationModeSendsNothing) {
    // With the driver reported disabled, initialize still returns true but leaves the device in
    // DriverDisabled.
    devtest::setTestEnvironment("FAKE_VJOY_ENABLED", "0");
    DeviceSettings settings;
    settings.ConnectionType = 2;
    HIDSimulator device(settings);
    ASSERT_TRUE(device.initialize());
    EXPECT_EQ(device.status(), DeviceStatus::DriverDisabled);
    // The log is cleared after initialize, so only calls made by decode and send could appear.
    clearLog();
    const std::string line = "Key1 Pressed\n";
    EXPECT_TRUE(device.decodeBuffer(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    device.sendReport();
    EXPECT_TRUE(logLines().empty());
}

// A device missing at start is acquired by the first report once it is free.
TEST_F(DeviceInversion, MissingDeviceAcquiredOnceFree) {
    devtest::setTestEnvironment("FAKE_VJOY_STATUS", "3");
    DeviceSettings settings;
    settings.ConnectionType = 2;
    settings.JoystickId = 2;
    HIDSimulator device(settings);
    ASSERT_TRUE(device.initialize());
    EXPECT_EQ(device.status(), DeviceStatus::DeviceMissing);
    const std::string line = "Key2 Pressed\n";
    device.decodeBuffer(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    device.sendReport();
    // Key2 sets bit 1, hence buttons=0x02, and the centred axes read 16384. While the id is
    // missing, no update is sent.
    EXPECT_EQ(countLog("UpdateVJD 2 device=2 x=16384 y=16384 buttons=0x02 -> 1"), 0u);

    // Once the fake reports the id free, the next sendReport acquires it exactly once and sends
    // the state already decoded.
    devtest::setTestEnvironment("FAKE_VJOY_STATUS", "1");
    device.sendReport();
    EXPECT_EQ(countLog("AcquireVJD 2 -> 1"), 1u);
    EXPECT_EQ(countLog("UpdateVJD 2 device=2 x=16384 y=16384 buttons=0x02 -> 1"), 1u);
}

// A device taken by another program after start is skipped silently.
TEST_F(DeviceInversion, ReportSkippedWhileOwnedElsewhere) {
    // The id is free at start but the acquire is refused, so initialize ends in AcquireFailed.
    // Status 2 then marks the id as owned elsewhere.
    devtest::setTestEnvironment("FAKE_VJOY_STATUS", "1");
    devtest::setTestEnvironment("FAKE_VJOY_ACQUIRE", "0");
    DeviceSettings settings;
    settings.ConnectionType = 2;
    settings.JoystickId = 5;
    HIDSimulator device(settings);
    ASSERT_TRUE(device.initialize());
    EXPECT_EQ(device.status(), DeviceStatus::AcquireFailed);
    devtest::setTestEnvironment("FAKE_VJOY_STATUS", "2");
    const std::string line = "Key2 Pressed\n";
    device.decodeBuffer(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    device.sendReport();
    // rfind at position 0 matches only a line that begins with UpdateVJD.
    for (const auto& l : logLines()) EXPECT_EQ(l.rfind("UpdateVJD", 0), std::string::npos) << l;
}

}  // namespace
