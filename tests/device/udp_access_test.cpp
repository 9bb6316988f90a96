// Who may reach a UDP device: the optional UdpBindAddress and
// UdpAllowedSenders settings read as addresses, a device bound to 127.0.0.1
// only, and one that takes datagrams from listed senders only (the others
// dropped before decoding). Loopback sockets of the test's own on 127.0.0.1
// and 127.0.0.2 (Linux: all of 127.0.0.0/8 is this machine).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device/device_messages.h"
#include "device/udp_access.h"
#include "text/wide_text.h"
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

std::uint32_t address(const char* text) {
    in_addr value{};
    ::inet_pton(AF_INET, text, &value);
    return value.s_addr;
}

TEST(DeviceUdpAccess, SettingsTextTable) {
    const struct {
        const wchar_t* bind;
        const wchar_t* senders;
        bool bindValid;
        std::uint32_t bindAddress;
        bool anySender;
        std::vector<std::uint32_t> allowed;
    } cases[] = {
        {L"", L"", true, 0, true, {}},  // the default: every address, anyone
        {L"127.0.0.1", L"", true, address("127.0.0.1"), true, {}},
        {L" 10.1.2.3 ",
         L"10.0.0.7, 10.0.0.8",
         true,
         address("10.1.2.3"),
         false,
         {address("10.0.0.7"), address("10.0.0.8")}},
        {L"localhost", L"", false, 0, true, {}},
        {L"256.0.0.1", L"", false, 0, true, {}},
        // A list that names nothing valid still restricts: nobody gets in.
        {L"", L"everyone", true, 0, false, {}},
        {L"", L"10.0.0.1,,x,10.0.0.2", true, 0, false, {address("10.0.0.1"), address("10.0.0.2")}},
    };
    for (const auto& c : cases) {
        const UdpAccess access = udpAccessOf(c.bind, c.senders);
        EXPECT_EQ(access.bindAddressValid, c.bindValid) << toUtf8(c.bind);
        EXPECT_EQ(access.bindAddress, c.bindAddress) << toUtf8(c.bind);
        EXPECT_EQ(access.anySender, c.anySender) << toUtf8(c.senders);
        EXPECT_EQ(access.senders, c.allowed) << toUtf8(c.senders);
    }
}

// A UDP socket bound to `host` on a free port.
class Sender {
public:
    explicit Sender(const char* host) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = address(host);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~Sender() { ::close(fd_); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    bool bound() const { return bound_; }
    bool sendTo(const char* host, std::uint16_t port, const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = address(host);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
    bool bound_ = false;
};

class DeviceUdpAccessRuntime : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(loadVJoyLibrary());
    }
    std::shared_ptr<HIDSimulator> startBound(const DeviceSettings& settings) {
        EXPECT_TRUE(createRuntimeObject(settings));
        auto device = runtimeList().back();
        const auto deadline = std::chrono::steady_clock::now() + devtest::eventTimeout;
        while (devtest::boundUdpPort(*device) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(devtest::boundUdpPort(*device), 0) << "the reader never bound its socket";
        return device;
    }
};

// Datagrams from a sender that is not listed never reach the joystick: the
// one sent first from 127.0.0.1 leaves no report before the listed sender's.
TEST_F(DeviceUdpAccessRuntime, OnlyListedSendersDriveTheJoystick) {
    Sender stranger("127.0.0.1"), listed("127.0.0.2");
    ASSERT_TRUE(stranger.bound());
    ASSERT_TRUE(listed.bound());
    devtest::ReportWaiter waiter;
    DeviceSettings settings = devtest::udpSettings(0, 6);
    settings.UdpAllowedSenders = L"127.0.0.2";
    auto device = startBound(settings);
    ASSERT_TRUE(stranger.sendTo("127.0.0.1", devtest::boundUdpPort(*device), "Key1 Pressed\n"));
    ASSERT_TRUE(listed.sendTo("127.0.0.1", devtest::boundUdpPort(*device), "Key2 Pressed\n"));
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x02; }));
    for (const devtest::Report& r : waiter.reports())
        EXPECT_EQ(r.buttons & 0x01, 0) << "a stranger's key reached the joystick";
}

// Bound to 127.0.0.1, the device is not reached through another address of
// the machine; without the setting it is (every address, as before).
TEST_F(DeviceUdpAccessRuntime, BindAddressLimitsWhereTheDeviceListens) {
    Sender sender("127.0.0.1");
    devtest::ReportWaiter waiter;
    DeviceSettings settings = devtest::udpSettings(0, 7);
    settings.UdpBindAddress = L"127.0.0.1";
    auto device = startBound(settings);
    ASSERT_TRUE(sender.sendTo("127.0.0.2", devtest::boundUdpPort(*device), "Key1 Pressed\n"));
    ASSERT_TRUE(sender.sendTo("127.0.0.1", devtest::boundUdpPort(*device), "Key3 Pressed\n"));
    ASSERT_TRUE(waiter.waitFor([](const devtest::Report& r) { return r.buttons == 0x04; }));
    for (const devtest::Report& r : waiter.reports()) EXPECT_EQ(r.buttons & 0x01, 0);
}

TEST_F(DeviceUdpAccessRuntime, BindAddressThatIsNoAddressFailsTheDevice) {
    DeviceSettings settings = devtest::udpSettings(0, 8);
    settings.UdpBindAddress = L"not-an-address";
    ASSERT_TRUE(createRuntimeObject(settings));
    ASSERT_TRUE(ui.waitForPosts(1));
    auto device = runtimeList().back();
    EXPECT_EQ(device->status(), DeviceStatus::UdpBindFailed);
    EXPECT_EQ(devtest::boundUdpPort(*device), 0);
    device->stop();
}

}  // namespace
