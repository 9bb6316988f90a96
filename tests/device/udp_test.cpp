// HIDSimulator over loopback UDP: a datagram gives a report, an oversized one
// is dropped, a port in use gives status 12 and one notice, stop is prompt.
#include <chrono>
#include <thread>

#include "device/device_messages.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

class Socket : public devtest::TestUdpSocket {
public:
    void sendTo(std::uint16_t port, const std::string& bytes) const {
        ASSERT_EQ(send(port, bytes), static_cast<long>(bytes.size()));
    }
};

class DeviceUdp : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(loadVJoyLibrary());
    }
    // Starts a device on an ephemeral port (UdpPort 0) and waits until it is bound.
    std::shared_ptr<HIDSimulator> startBound(unsigned joystickId) {
        EXPECT_TRUE(createRuntimeObject(devtest::udpSettings(0, joystickId)));
        auto device = runtimeList().back();
        const auto deadline = std::chrono::steady_clock::now() + devtest::eventTimeout;
        while (devtest::boundUdpPort(*device) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(devtest::boundUdpPort(*device), 0) << "the reader never bound its socket";
        return device;
    }
};

TEST_F(DeviceUdp, DatagramGivesReport) {
    devtest::ReportWaiter waiter;
    auto device = startBound(5);
    Socket sender;
    sender.sendTo(devtest::boundUdpPort(*device), "Key3 Pressed\nJoystick_Y -100\n");
    const auto report = waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x04; });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->id, 5u);
    EXPECT_EQ(report->y, 0);
    sender.sendTo(devtest::boundUdpPort(*device), std::string("\xAA\x10\xF0\x05\x4F", 5));
    EXPECT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x05; }));
    EXPECT_TRUE(ui.posts().empty());
}

// A datagram over 1024 bytes is dropped whole, never decoded cut short.
TEST_F(DeviceUdp, OversizedDatagramDropped) {
    devtest::ReportWaiter waiter;
    auto device = startBound(5);
    Socket sender;
    std::string big = "Key1 Pressed\n";
    big.resize(1025, '\n');
    sender.sendTo(devtest::boundUdpPort(*device), big);
    std::string exact = "Key4 Pressed\n";
    exact.resize(1024, '\n');
    sender.sendTo(devtest::boundUdpPort(*device), exact);
    const auto report = waiter.waitFor([](const devtest::Report& r) { return (r.buttons & 0x08) != 0; });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->buttons, 0x08u) << "the oversized datagram was decoded";
    EXPECT_EQ(waiter.reports().size(), 1u);
}

TEST_F(DeviceUdp, PortInUseGivesStatus12AndOnePost) {
    Socket holder;
    const std::uint16_t port = holder.bindAnyPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(port, 9)));  // creation itself succeeds
    ASSERT_TRUE(ui.waitForPosts(1));
    auto device = runtimeList().back();
    EXPECT_EQ(device->status(), DeviceStatus::UdpPortInUse);
    EXPECT_EQ(device->statusText(), L"UDP端口被占用");
    EXPECT_TRUE(device->isRunning());
    device->stop();  // the reader idles without a socket until stopped
    const auto posts = ui.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, WM_DEVICE_SOCKET_FAILED);
    EXPECT_EQ(posts[0].joystickId, 9u);
    EXPECT_EQ(findRuntimeObject(9), 0);
}

// Only the low 16 bits of UdpPort are used.
TEST_F(DeviceUdp, LowSixteenBitsOfPort) {
    Socket holder;
    const std::uint16_t port = holder.bindAnyPort();
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(port + 0x10000, 9)));
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(runtimeList().back()->status(), DeviceStatus::UdpPortInUse);
}

// Two devices never share a port: the second one fails as in use.
TEST_F(DeviceUdp, SecondDeviceOnSamePortFails) {
    auto first = startBound(1);
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(devtest::boundUdpPort(*first), 2)));
    ASSERT_TRUE(ui.waitForPosts(1));
    EXPECT_EQ(ui.posts()[0].joystickId, 2u);
    EXPECT_EQ(first->status(), DeviceStatus::Ok);
}

TEST_F(DeviceUdp, StopIsPrompt) {
    auto device = startBound(5);
    device->stop();
    EXPECT_FALSE(device->isRunning());
    EXPECT_TRUE(removeRuntimeObject(0));
    EXPECT_TRUE(ui.posts().empty());
}

}  // namespace
