// The live monitor's figures on their own: the copy of the last bytes is kept
// only while monitored, oldest first across the ring's end, and the counters
// and what was sent come out as noted.
#include <array>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "device/input_monitor.h"

using namespace tessaly::device;

namespace {

// Byte values first, first+1 and so on, so the test can tell from each byte's value where it stood
// in the stream.
std::vector<std::byte> bytesFrom(int first, int count) {
    std::vector<std::byte> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::byte>(first + i));
    return bytes;
}

InputSnapshot snapshotOf(const InputMonitor& monitor) {
    InputSnapshot snapshot;
    monitor.fill(snapshot);
    return snapshot;
}

TEST(DeviceInputMonitor, KeepsTheLastBytesOnlyWhileMonitored) {
    InputMonitor monitor;
    EXPECT_FALSE(snapshotOf(monitor).hasInput);
    monitor.noteBytes(bytesFrom(200, 3));
    EXPECT_TRUE(snapshotOf(monitor).hasInput);
    // Unmonitored bytes still set hasInput, but no copy of them is kept.
    EXPECT_EQ(snapshotOf(monitor).recentLength, 0u) << "unwatched: no copy";

    monitor.setMonitored(true);
    monitor.noteBytes(bytesFrom(0, 50));
    monitor.noteBytes(bytesFrom(50, 20));
    const InputSnapshot watched = snapshotOf(monitor);
    ASSERT_EQ(watched.recentLength, watched.recent.size());
    // The 70 bytes 0..69 overflow the ring; with 64 bytes kept, 70 - 64 = 6, so the oldest byte
    // kept is 6.
    for (std::size_t i = 0; i < watched.recentLength; ++i) EXPECT_EQ(watched.recent[i], 6 + i) << i;
    // 3 + 50 + 20 = 73: the three bytes noted before monitoring started count too.
    EXPECT_EQ(watched.bytesRead, 73u);

    monitor.setMonitored(false);
    // Switching monitoring off drops the copy of the bytes but keeps the total read.
    EXPECT_EQ(snapshotOf(monitor).recentLength, 0u) << "a monitor opened later starts from its own bytes";
    EXPECT_EQ(snapshotOf(monitor).bytesRead, 73u);
}

TEST(DeviceInputMonitor, CountersAndWhatWasSent) {
    InputMonitor monitor;
    monitor.noteDecode(true, 2);
    monitor.noteDecode(false, 0);
    monitor.noteDecode(true, 1);
    monitor.countReport();
    monitor.countReport();
    monitor.noteSent(5, -7, {true, false, false, true, false, false});
    const InputSnapshot s = snapshotOf(monitor);
    // The two noteDecode calls with true give 2 bad check frames, and the second arguments add up
    // to 2 + 0 + 1 = 3 ignored lines.
    EXPECT_EQ(s.badCheckFrames, 2u);
    EXPECT_EQ(s.ignoredLines, 3u);
    EXPECT_EQ(s.reports, 2u);
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, -7);
    EXPECT_EQ(s.keys, (std::array<bool, 6>{true, false, false, true, false, false}));
    // An empty key list sends every key released, which replaces the keys noted before.
    monitor.noteSent(0, 0, {});
    EXPECT_EQ(snapshotOf(monitor).keys, (std::array<bool, 6>{}));
}

}  // namespace
