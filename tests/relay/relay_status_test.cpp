// The relay's health reporting without waiting on a clock: the status line's
// figures against a known stream of counts at given times, one line per
// interval however often it is asked, the [General] status key, the service
// manager's settings and the watchdog's decision to stay fed or go hungry.
#include "relay/setup/config_loader.h"
#include "relay/setup/exit_code.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/relay_health.h"
#include "tests/relay/relay_test_support.h"
#include "relay/setup/relay_watch.h"
#include "relay/setup/service_notify.h"
#include "relay/setup/status_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;
using namespace skerrit::tracking;

namespace {

using namespace std::chrono_literals;

std::int64_t nsOf(HealthClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Ipv4Endpoint endpoint(std::string_view address, std::uint16_t port) {
    Ipv4Endpoint endpoint;
    EXPECT_TRUE(parseIpv4(address, endpoint.address)) << address;
    endpoint.port = port;
    return endpoint;
}

// A relay with two destinations and two controllers, at a made-up start time.
struct KnownRelay {
    RelayHealth health;
    HealthClock::time_point start = HealthClock::time_point(1000s);
    KnownRelay() { health.prepare(2, 2); }
    StatusReporter reporter(std::chrono::seconds interval) {
        return StatusReporter(health, interval, {endpoint("10.0.0.5", 5001), endpoint("10.0.0.6", 5002)},
                              {"COM3", "/dev/ttyUSB0"}, start);
    }
};

TEST(StatusLine, FiguresOfAKnownStream) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(10s);
    RelayHealth& h = relay.health;

    // First interval: 600 frames in, each sent to both destinations but 3
    // refused by the second; 2 too large for everyone; COM3 sent 50 lines,
    // the last 0.5 s before the line; the other port is gone.
    h.framesReceived = 600;
    h.datagramsSent = 2 * 598 - 3;
    for (auto& d : h.destinations) d.tooLarge = 2;
    h.destinations[1].sendErrors = 3;
    h.newestFrame = 123456;
    h.controllers[0].state = static_cast<int>(PortState::Open);
    h.controllers[0].lines = 50;
    h.controllers[0].lastLineNs = nsOf(relay.start + 9500ms);
    h.controllers[1].state = static_cast<int>(PortState::Lost);

    EXPECT_FALSE(status.poll(relay.start + 9999ms));
    const auto first = status.poll(relay.start + 10s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first,
              "status: frames in 60.0/s, out 119.3/s; not sent 10.0.0.5:5001 2 too large 0 errors, "
              "10.0.0.6:5002 2 too large 3 errors; newest fr 123456; COM3 open 5.0 lines/s, last 0.5 s ago, "
              "/dev/ttyUSB0 lost 0.0 lines/s, last never");

    // However often it is asked, nothing more within the interval.
    for (auto at = relay.start + 10s; at < relay.start + 20s; at += 250ms) EXPECT_FALSE(status.poll(at));

    // Second interval, a late look (25 s): rates over the 15 s it covers;
    // nothing arrived, the controller fell silent.
    h.framesReceived = 600 + 150;
    h.datagramsSent = h.datagramsSent + 300;
    h.controllers[0].state = static_cast<int>(PortState::Stopped);
    const auto second = status.poll(relay.start + 25s);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second,
              "status: frames in 10.0/s, out 20.0/s; not sent 10.0.0.5:5001 2 too large 0 errors, "
              "10.0.0.6:5002 2 too large 3 errors; newest fr 123456; COM3 stopped 0.0 lines/s, last 15.5 s "
              "ago, /dev/ttyUSB0 lost 0.0 lines/s, last never");
    EXPECT_EQ(status.nextDue(), relay.start + 35s);
}

// Under maxrate the line shows what really arrived and what was dropped.
TEST(StatusLine, DroppedFramesOnceThereAreAny) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(10s);
    relay.health.framesReceived = 20000;
    relay.health.framesDropped = 19000;
    relay.health.datagramsSent = 2 * 1000;
    const auto line = status.poll(relay.start + 10s);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("status: frames in 2000.0/s, out 200.0/s, dropped 1900.0/s; not sent ")) << *line;
    const auto next = status.poll(relay.start + 20s);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->starts_with("status: frames in 0.0/s, out 0.0/s, dropped 0.0/s; not sent ")) << *next;
}

TEST(StatusLine, BeforeAnyFrameAndWithoutDestinations) {
    RelayHealth health;
    const auto start = HealthClock::time_point(50s);
    StatusReporter status(health, 1s, {}, {}, start);
    const auto line = status.poll(start + 1s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "status: frames in 0.0/s, out 0.0/s; not sent (no destinations); newest fr none");
}

TEST(StatusLine, ZeroTurnsItOff) {
    KnownRelay relay;
    for (const auto interval : {0s, -5s}) {
        StatusReporter status = relay.reporter(interval);
        EXPECT_FALSE(status.enabled());
        EXPECT_FALSE(status.poll(relay.start + 3600s));
    }
}

TEST(StatusLine, FrameCounterOfTheFrLine) {
    const struct {
        const char* text;
        std::int64_t counter;
    } cases[] = {
        {"fr 1021\r\n6d 0\r\n", 1021},
        {"fr 0", 0},
        {"fr 42 ", 42},
        // A counter beyond 18 digits is cut there, never wraps negative.
        {"fr 18446744073709551615", 184467440737095516},
        {"fr x", -1},
        {"fr ", -1},
        {"6d 0\r\nfr 5", -1},
        {"", -1},
        {"exit", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frameCounterOf(c.text), c.counter);
    }
}

TEST(StatusKey, ReadFromGeneral) {
    relaytest::TempDir dir;
    const struct {
        const char* file;
        std::int32_t status;
    } cases[] = {
        {"[UDP LISTENING]\nport = 5000\n", 10},
        {"[General]\nstatus = 0\n", 0},
        {"[general]\nSTATUS = 3\n", 3},
        {"[General]\nstatus = soon\n", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        relaytest::writeFile(dir.path() / "config.ini", c.file);
        RelayConfig config;
        loadRelayConfig(config, (dir.path() / "config.ini").string());
        EXPECT_EQ(config.status, c.status);
    }
}

TEST(ServiceSettings, ReadAsTheProtocolSays) {
    const struct {
        const char* socket;
        const char* usec;
        const char* pid;
        const char* socketName;
        long long watchdogUs;  // -1: none
    } cases[] = {
        {nullptr, "1000000", nullptr, "", -1},
        {"", "1000000", nullptr, "", -1},
        {"relative/path", "1000000", nullptr, "", -1},
        {"/run/systemd/notify", nullptr, nullptr, "/run/systemd/notify", -1},
        {"/run/systemd/notify", "20000000", nullptr, "/run/systemd/notify", 20000000},
        {"@/org/notify", "500000", "77", "@/org/notify", 500000},
        {"/run/systemd/notify", "500000", "78", "/run/systemd/notify", -1},  // meant for another process
        {"/run/systemd/notify", "0", nullptr, "/run/systemd/notify", -1},
        {"/run/systemd/notify", "5s", nullptr, "/run/systemd/notify", -1},
        {"@", "500000", nullptr, "", -1},
        // Beyond a day is taken as a day: kept alive more often than asked,
        // never a number that overflows the clock's arithmetic.
        {"/run/systemd/notify", "18446744073709551615", nullptr, "/run/systemd/notify", 86400000000},
        {"/run/systemd/notify", "9223372036854775808", nullptr, "/run/systemd/notify", 86400000000},
        {"/run/systemd/notify", "86400000001", nullptr, "/run/systemd/notify", 86400000000},
        {"/run/systemd/notify", "86400000000", nullptr, "/run/systemd/notify", 86400000000},
        {"/run/systemd/notify", "18446744073709551616", nullptr, "/run/systemd/notify", -1},  // not a 64-bit number
        {"/run/systemd/notify", "-1", nullptr, "/run/systemd/notify", -1},
        {"/run/systemd/notify", " 500000", nullptr, "/run/systemd/notify", -1},
        {"/run/systemd/notify", "0x10", nullptr, "/run/systemd/notify", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.socket ? c.socket : "(unset)") + " " + (c.usec ? c.usec : "(unset)"));
        const NotifySettings s = readNotifySettings(c.socket, c.usec, c.pid, 77);
        EXPECT_EQ(s.socketName, c.socketName);
        if (c.watchdogUs < 0)
            EXPECT_FALSE(s.watchdog);
        else
            EXPECT_EQ(s.watchdog, std::chrono::microseconds(c.watchdogUs));
    }
}

// Records what the watch tells the manager.
class RecordingNotifier final : public ServiceNotifier {
public:
    explicit RecordingNotifier(std::optional<std::chrono::microseconds> watchdog) : watchdog_(watchdog) {}
    std::optional<std::chrono::microseconds> watchdogInterval() const override { return watchdog_; }
    void ready() override { messages.push_back("READY=1"); }
    void alive() override { messages.push_back("WATCHDOG=1"); }
    void status(std::string_view text) override { messages.push_back("STATUS=" + std::string(text)); }
    void stopping() override { messages.push_back("STOPPING=1"); }
    std::vector<std::string> messages;

private:
    std::optional<std::chrono::microseconds> watchdog_;
};

TEST(Watchdog, FedAtHalfTheIntervalWhileTheRelayResponds) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(0s);
    RecordingNotifier notifier(std::chrono::seconds(4));
    RelayWatch watch(relay.health, status, notifier, relay.start);
    std::ostringstream out;

    EXPECT_EQ(watch.nextWake(relay.start), relay.start + 2s);
    watch.tick(relay.start + 1s, out);
    EXPECT_TRUE(notifier.messages.empty());
    watch.tick(relay.start + 2s, out);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"WATCHDOG=1"});
    EXPECT_EQ(watch.nextWake(relay.start + 2s), relay.start + 4s);

    // The relay thread has been on one datagram since 5 s: at 6 s that is
    // within the limit, at 9 s it is wedged and the watchdog goes hungry.
    relay.health.busySinceNs = nsOf(relay.start + 5s);
    watch.tick(relay.start + 6s, out);
    EXPECT_EQ(notifier.messages.size(), 2u);
    watch.tick(relay.start + 9s, out);
    watch.tick(relay.start + 12s, out);
    EXPECT_EQ(notifier.messages.size(), 2u);
    // It comes free: fed again at once.
    relay.health.busySinceNs = 0;
    watch.tick(relay.start + 12500ms, out);
    EXPECT_EQ(notifier.messages.size(), 3u);
    EXPECT_TRUE(out.str().empty());  // status lines are off
}

TEST(Watchdog, StatusLinesGoToTheOutputAndTheManager) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(5s);
    RecordingNotifier notifier(std::nullopt);
    RelayWatch watch(relay.health, status, notifier, relay.start);
    std::ostringstream out;
    EXPECT_EQ(watch.nextWake(relay.start), relay.start + 5s);
    for (auto at = relay.start; at <= relay.start + 12s; at += 100ms) watch.tick(at, out);
    // Two intervals passed: two lines, no keep-alive without a watchdog.
    ASSERT_EQ(notifier.messages.size(), 2u);
    EXPECT_TRUE(notifier.messages[0].starts_with("STATUS=status: frames in 0.0/s"));
    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.starts_with("status: ")) << line;
        ++count;
    }
    EXPECT_EQ(count, 2);
}

// The longest interval still gives a keep-alive within it, and the next
// wake-up is a time the clock can hold.
TEST(Watchdog, LongestIntervalIsFedWithinIt) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(0s);
    RecordingNotifier notifier(readNotifySettings("/run/notify", "18446744073709551615", nullptr, 1).watchdog);
    RelayWatch watch(relay.health, status, notifier, relay.start);
    EXPECT_LE(watch.nextWake(relay.start), relay.start + 12h);
    std::ostringstream out;
    watch.tick(relay.start + 12h - 1s, out);
    EXPECT_TRUE(notifier.messages.empty());
    watch.tick(relay.start + 12h, out);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"WATCHDOG=1"});
}

// A console start ends with 0 on every path; under a service manager an
// unusable configuration ends with EX_CONFIG, which the manager leaves
// stopped instead of restarting it.
TEST(ExitCode, ConfigurationErrorUnderAManager) {
    EXPECT_EQ(configErrorExitCode(false), 0);
    EXPECT_EQ(configErrorExitCode(true), 78);
    RecordingNotifier console(std::nullopt);
    EXPECT_FALSE(console.managed());
}

// maxrate drops are said at most once a second, each line with every drop
// since the one before, also when the flood has ended before the second.
TEST(Watchdog, DroppedFramesSaidOnceASecondWithEveryDrop) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(0s);
    RecordingNotifier notifier(std::nullopt);
    RelayWatch watch(relay.health, status, notifier, relay.start);
    watch.reportDrops(100);
    std::ostringstream out;
    EXPECT_LE(watch.nextWake(relay.start), relay.start + 1s);
    watch.tick(relay.start + 100ms, out);
    EXPECT_EQ(out.str(), "");
    relay.health.framesDropped = 1;
    watch.tick(relay.start + 200ms, out);
    relay.health.framesDropped = 19900;
    watch.tick(relay.start + 900ms, out);
    watch.tick(relay.start + 1200ms, out);
    watch.tick(relay.start + 5s, out);
    EXPECT_EQ(out.str(),
              "maxrate: 1 frames dropped (more than 100 a second)\n"
              "maxrate: 19899 frames dropped (more than 100 a second)\n");
}

TEST(Watchdog, NoWorkWithoutStatusOrWatchdog) {
    KnownRelay relay;
    StatusReporter status = relay.reporter(0s);
    RecordingNotifier notifier(std::nullopt);
    RelayWatch watch(relay.health, status, notifier, relay.start);
    EXPECT_GE(watch.nextWake(relay.start), relay.start + 1h);
}

}  // namespace
