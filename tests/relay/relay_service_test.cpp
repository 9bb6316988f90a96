// Skerrit as a service: what the service control manager is told at each
// step (a clean stop after "exit" or a stop request, a service-specific code
// for a rejected config.ini), the event log entries, and the log file that
// is rotated before it passes its limit.
#include "relay/service/rotating_log.h"
#include "relay/service/service_state.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The relay's parts, as this test reaches them.
using namespace skerrit::service;

namespace {

using relaytest::readFile;
using relaytest::TempDir;
using relaytest::writeFile;

// For each step and relay result, serviceReportFor yields a phase, whether stop requests are
// taken, the exit code and a wait hint. The relay result passes through as the exit code only at
// RelayEnded: 0 stays 0, 78 stays 78, and -3 becomes 1.
TEST(ServiceReport, EachStepTellsTheManagerWhatItNeeds) {
    struct Case {
        ServiceStep step;
        int relayResult;
        ServicePhase phase;
        bool acceptsStop;
        std::uint32_t exitCode;
        bool waits;
    };
    const Case cases[] = {
        {ServiceStep::Starting, 0, ServicePhase::StartPending, false, 0, true},
        // Stop requests are taken only once the relay runs (it needs its queue).
        {ServiceStep::RelayReady, 0, ServicePhase::Running, true, 0, false},
        // A taken port: running, so that a stop request can reach it.
        {ServiceStep::WaitingForPort, 0, ServicePhase::Running, true, 0, false},
        {ServiceStep::StopRequested, 0, ServicePhase::StopPending, false, 0, true},
        {ServiceStep::RelayStopping, 0, ServicePhase::StopPending, false, 0, true},
        // "exit" or a stop: stopped without an error, so no failure action restarts it.
        {ServiceStep::RelayEnded, 0, ServicePhase::Stopped, false, 0, false},
        {ServiceStep::RelayEnded, 78, ServicePhase::Stopped, false, 78, false},
        {ServiceStep::RelayEnded, -3, ServicePhase::Stopped, false, 1, false},
        // A rejected file cannot mend itself: its own code, not a crash.
        {ServiceStep::ConfigUnusable, 0, ServicePhase::Stopped, false, serviceConfigExitCode, false},
        {ServiceStep::StartFailed, 0, ServicePhase::Stopped, false, serviceSetupExitCode, false},
    };
    for (const Case& c : cases) {
        const ServiceReport report = serviceReportFor(c.step, c.relayResult);
        // The step is traced as a number so a failing row can be told apart from the others.
        SCOPED_TRACE(static_cast<int>(c.step));
        EXPECT_EQ(report.phase, c.phase);
        EXPECT_EQ(report.acceptsStop, c.acceptsStop);
        EXPECT_EQ(report.specificExitCode, c.exitCode);
        // Only whether the wait hint is positive is checked. It is positive in the two pending
        // phases and zero elsewhere.
        EXPECT_EQ(report.waitHint.count() > 0, c.waits);
    }
    // The configuration code is pinned at 78, the value the exit-code test also expects under a
    // service manager.
    EXPECT_EQ(serviceConfigExitCode, 78u);
}

// serviceEventFor must give each logged step its kind and its id from 1 to 6. Its text must
// contain the given phrase, with the reason placed after a line break.
TEST(ServiceEvent, StartStopAndFailuresAreLogged) {
    struct Case {
        ServiceStep step;
        int relayResult;
        bool stopRequested;
        EventKind kind;
        std::uint32_t id;
        const char* saying;
    };
    const Case cases[] = {
        {ServiceStep::RelayReady, 0, false, EventKind::Information, 1, "started"},
        {ServiceStep::WaitingForPort, 0, false, EventKind::Warning, 6, "does not relay"},
        {ServiceStep::RelayEnded, 0, true, EventKind::Information, 2, "service stop request"},
        {ServiceStep::RelayEnded, 0, false, EventKind::Information, 2, "\"exit\""},
        {ServiceStep::ConfigUnusable, 0, false, EventKind::Error, 3, "config.ini was rejected"},
        {ServiceStep::RelayEnded, 5, false, EventKind::Error, 4, "code 5"},
        {ServiceStep::StartFailed, 0, false, EventKind::Error, 5, "could not start"},
    };
    for (const Case& c : cases) {
        const ServiceEvent event = serviceEventFor(c.step, c.relayResult, c.stopRequested, "why");
        EXPECT_EQ(event.kind, c.kind) << event.text;
        EXPECT_EQ(event.id, c.id) << event.text;
        EXPECT_NE(event.text.find(c.saying), std::string::npos) << event.text;
        EXPECT_NE(event.text.find("\nwhy"), std::string::npos) << event.text;
    }
    // Steps that log nothing report event id 0.
    for (const ServiceStep quiet : {ServiceStep::Starting, ServiceStep::StopRequested, ServiceStep::RelayStopping})
        EXPECT_EQ(serviceEventFor(quiet, 0, false, {}).id, 0u);
}

// An empty file never rotates, even when a write exceeds the limit. Otherwise a file rotates once
// current plus add passes max: 90+10=100 does not, 91+10=101 does. The sums 1+UINTMAX_MAX and
// UINTMAX_MAX+1 must still rotate, so the comparison must not wrap.
TEST(LogRotation, RotatesBeforeAWritePassesTheLimit) {
    struct Case {
        std::uintmax_t current, add, max;
        bool rotates;
    };
    const Case cases[] = {
        {0, 10, 100, false},  {0, 500, 100, false},  // an empty file takes anything
        {90, 10, 100, false}, {91, 10, 100, true},         {100, 1, 100, true},         {250, 1, 100, true},
        {1, 0, 100, false},   {1, UINTMAX_MAX, 100, true}, {UINTMAX_MAX, 1, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logNeedsRotation(c.current, c.add, c.max), c.rotates) << c.current << "+" << c.add << "/" << c.max;
}

// The renames come oldest first, so each target has already moved away before anything is renamed
// onto it. A count of zero gives no renames.
TEST(LogRotation, RenamesTheOldestFirst) {
    const auto renames = rotationRenames("skerrit.log", 3);
    ASSERT_EQ(renames.size(), 3u);
    EXPECT_EQ(renames[0].first, "skerrit.log.2");
    EXPECT_EQ(renames[0].second, "skerrit.log.3");
    EXPECT_EQ(renames[1].first, "skerrit.log.1");
    EXPECT_EQ(renames[1].second, "skerrit.log.2");
    EXPECT_EQ(renames[2].first, "skerrit.log");
    EXPECT_EQ(renames[2].second, "skerrit.log.1");
    EXPECT_TRUE(rotationRenames("skerrit.log", 0).empty());
}

// tm_year counts from 1900 and tm_mon from zero, so these fields stand for 2026-12-14.
TEST(LogRotation, EveryLineIsStamped) {
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 14;
    time.tm_hour = 23;
    time.tm_min = 5;
    time.tm_sec = 9;
    std::string out = "old";
    // out held "old" before the call, and only the stamped lines remain after it.
    stampLines("a\nb\n", time, out);
    EXPECT_EQ(out, "2026-12-14 23:05:09 a\n2026-12-14 23:05:09 b\n");
    // Text without a line break still ends as one stamped line with a newline added, and its
    // leading space is kept.
    stampLines(" Failed bind() ", time, out);
    EXPECT_EQ(out, "2026-12-14 23:05:09  Failed bind() \n");
}

// 500 writes pass through a 1000-byte limit that keeps two older files. The earlier run's text
// must have rotated out of the newest file, and none of the three files may exceed the limit.
TEST(LogRotation, TheFilesStayWithinTheirLimits) {
    TempDir folder;
    const auto log = folder.path() / "skerrit.log";
    writeFile(log, "from an earlier run\n");
    {
        RotatingLog buffer(log, LogLimits{1000, 2});
        ASSERT_TRUE(buffer.isOpen());
        std::ostream out(&buffer);
        for (int i = 0; i < 500; ++i) out << "line " << i << "\n" << std::flush;
    }
    const std::string newest = readFile(log);
    EXPECT_NE(newest.find("line 499\n"), std::string::npos);
    EXPECT_EQ(newest.find("from an earlier run"), std::string::npos);
    for (const char* name : {"skerrit.log", "skerrit.log.1", "skerrit.log.2"}) {
        ASSERT_TRUE(std::filesystem::exists(folder.path() / name)) << name;
        EXPECT_LE(std::filesystem::file_size(folder.path() / name), 1000u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "skerrit.log.3"));
    // The older file holds the lines just before the newest file's first.
    const std::string older = readFile(folder.path() / "skerrit.log.1");
    // The first line number in the newest file is found, and the line before it must be in .1, so
    // nothing is lost across a rotation.
    const std::size_t first = newest.find("line ") + 5;
    const int firstNumber = std::stoi(newest.substr(first));
    EXPECT_NE(older.find("line " + std::to_string(firstNumber - 1) + "\n"), std::string::npos);
}

TEST(LogRotation, AppendsToTheFileItFinds) {
    TempDir folder;
    const auto log = folder.path() / "skerrit.log";
    writeFile(log, "kept\n");
    {
        // With the default limits, the existing content must remain at the very start of the file.
        RotatingLog buffer(log, LogLimits{});
        std::ostream out(&buffer);
        out << "added" << std::flush;
    }
    const std::string text = readFile(log);
    EXPECT_EQ(text.rfind("kept\n", 0), 0u);
    // The write appears stamped, so it follows a space, and it gains a closing newline.
    EXPECT_NE(text.find(" added\n"), std::string::npos);
}

}  // namespace
