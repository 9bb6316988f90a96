// The viewer's reading of relayed frames, from frames as the relay sends them,
// and the real frame-viewer printing one line per received frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/child_process.h"
#include "tools/common/udp_socket.h"
#include "tools/viewer/device_record.h"

namespace {

using namespace tools;

// Reads the file in binary mode so CR LF line ends reach the parsers unchanged. A file that cannot
// be read gives an empty string, which ReadsTheRelaysRecord rejects before parsing.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DeviceRecord, ReadsTheRelaysRecord) {
    const std::string frame = readData("relayed_frame.txt");
    ASSERT_FALSE(frame.empty());
    const auto line = findDeviceRecord(frame);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("6df2 1 1 [0 1.000 6 2]"));
    // findDeviceRecord must hand back the record without the CR of its CR LF line end, or the last
    // group of the record would end in a stray CR.
    EXPECT_FALSE(line->ends_with('\r'));
    // Entry fields stay strings exactly as written in the frame, so "-1.00" is compared as text
    // and not as a rounded number.
    const auto entries = parseDeviceRecord(*line);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    const auto& e = (*entries)[0];
    EXPECT_EQ(e.id, "0");
    EXPECT_EQ(e.position, "100.0 200.0 300.0 1.0 2.0 3.0");
    EXPECT_EQ(e.rotation, "1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0");
    EXPECT_EQ(e.keyMask, 5);
    EXPECT_EQ(e.x, "0.57");
    EXPECT_EQ(e.y, "-1.00");
    // The key mask is shown as six places, with a digit for each set bit and a dot for each clear
    // one. For example, 5 is binary 101, so bits one and three give "1.3...". In the next test, 33
    // gives "1....6" and 63 gives "123456".
    EXPECT_EQ(describeFrame(frame),
              "fr 1021  6d 3 [0 1 2=0]  | dev0 keys 1.3... (5) X  0.57 Y -1.00 at 100.0 200.0 300.0");
}

TEST(DeviceRecord, TakesTheLastRecordWhenTheTrackerSentOneToo) {
    const std::string frame = readData("two_devices_frame.txt");
    const auto entries = parseDeviceRecord(*findDeviceRecord(frame));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].keyMask, 33);
    EXPECT_EQ((*entries)[1].position, "4.5 5.5 6.5 0 0 0");
    EXPECT_EQ((*entries)[1].x, "123.45");
    // X is right-aligned: "0.05" gets a leading blank to fill the field, while "123.45" fills it
    // by itself with one blank before it.
    EXPECT_EQ(describeFrame(frame),
              "fr 7  6d 0 []  | dev0 keys 1....6 (33) X  0.05 Y -0.05 at 0 0 0"
              "  | dev1 keys 123456 (63) X 123.45 Y -1.00 at 4.5 5.5 6.5");
}

TEST(DeviceRecord, MalformedRecordsAreReportedNotMisread) {
    // Each line breaks the record in a different way: a missing group, a cut inside a group, a
    // count above the entries present, counts that are not numbers, no counts at all, or the older
    // "6d" identifier. The parser must return an empty optional for each one, never partial
    // entries.
    for (const char* line : {
             "6df2 1 1 [0 1.000 6 2][1 2 3][1 0 0 0 1 0 0 0 1]",                // data group missing
             "6df2 1 1 [0 1.000 6 2][1 2 3][1 0 0 0 1 0 0 0 1][5 0.57",         // cut inside a group
             "6df2 2 2 [0 1.000 6 2][1 2 3][1 0 0 0 1 0 0 0 1][5 0.57 0.00] ",  // fewer entries than counted
             "6df2 x x",
             "6df2",
             "6d 1 [0 1.000][1 2 3][1 0 0 0 1 0 0 0 1]",
         })
        EXPECT_FALSE(parseDeviceRecord(line)) << line;
    EXPECT_FALSE(findDeviceRecord("fr 1\r\n3d 0\r\n"));
    // With no 6df2 line the summary still names the frame counter and says the record is absent.
    // With no "fr" line either, both parts report their absence.
    EXPECT_EQ(describeFrame("fr 1\r\n3d 0\r\n"), "fr 1  (no 6df2 record)");
    EXPECT_EQ(describeFrame("exit"), "(no fr)  (no 6df2 record)");
    // A record that is present but incomplete is reported as malformed inside the summary, not
    // dropped.
    EXPECT_NE(describeFrame("fr 2\n6df2 1 1 [0 1.000 6 2][1 2 3]\n").find("malformed 6df2"), std::string::npos);
}

TEST(DeviceRecord, LinesWithBareLineFeedsAndEmptyLines) {
    // Splits on LF, removes a CR before the LF, and skips empty lines whether they end in LF or CR
    // LF. The blank at the end of "6df2 0 0 " survives because only CR is stripped.
    const auto lines = frameLines("fr 1\n\r\n\nts 2\r\n6df2 0 0 \r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "fr 1");
    EXPECT_EQ(lines[1], "ts 2");
    EXPECT_EQ(lines[2], "6df2 0 0 ");
}

TEST(FrameViewer, PrintsOneLinePerReceivedFrame) {
    tools_test::ChildProcess viewer({FRAME_VIEWER, "--listen", "127.0.0.1:0", "--count", "2"});
    const auto started = viewer.waitForLine("listening on 127.0.0.1:");
    ASSERT_TRUE(started);
    const auto port = started->substr(started->rfind(':') + 1);

    std::string error;
    auto socket = UdpSocket::open(error);
    ASSERT_TRUE(socket) << error;
    ASSERT_TRUE(socket->setPeer({"127.0.0.1", static_cast<std::uint16_t>(std::stoi(port))}, error)) << error;
    ASSERT_TRUE(socket->send(readData("relayed_frame.txt")));
    const auto first = viewer.readLine();
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("fr 1021  6d 3 [0 1 2=0]  | dev0 keys 1.3... (5) X  0.57 Y -1.00"), std::string::npos)
        << *first;
    // "exit" is counted as an ordinary second frame with neither a counter nor a record, which
    // meets --count 2, so the viewer must end with status 0.
    ASSERT_TRUE(socket->send("exit"));
    const auto second = viewer.readLine();
    ASSERT_TRUE(second);
    EXPECT_NE(second->find("(no fr)  (no 6df2 record)"), std::string::npos) << *second;
    EXPECT_EQ(viewer.wait(), 0) << "ends after --count frames";
}

}  // namespace

namespace {

TEST(DeviceRecord, StateLeavesOutWhatMovesAllTheTime) {
    const std::string base =
        "fr 1\r\n6d 2 [0 1.000][1 2 3][1 0 0 0 1 0 0 0 1] [3 1.000][1 2 3][1 0 0 0 1 0 0 0 1]\r\n"
        "6df2 1 1 [0 1.000 6 2][1 2 3][1 0 0 0 1 0 0 0 1][5 0.57 -1.00] \r\n";
    // The state keeps the 6d body ids, the entry id, the key mask and the joystick values, but not
    // the frame counter or any position. The "3=0" appears while body 3 sits at the same position
    // as body 0.
    EXPECT_EQ(tools::frameState(base), "6d 2 [0 3=0] | 0 5 0.57 -1.00");
    // Another frame counter and other positions: the same state.
    std::string moved = base;
    moved.replace(moved.find("fr 1"), 4, "fr 2");
    // Replaces every "[1 2 3]", including the one inside the 6df2 record. Searching from the start
    // each time still ends, because the replacement never contains the pattern.
    for (std::size_t at; (at = moved.find("[1 2 3]")) != std::string::npos;) moved.replace(at, 7, "[4 5 6]");
    EXPECT_EQ(tools::frameState(moved), tools::frameState(base));
    // Keys, joystick or the published body changed: another state.
    std::string keys = base;
    keys.replace(keys.find("[5 0.57"), 7, "[7 0.57");
    EXPECT_NE(tools::frameState(keys), tools::frameState(base));
    std::string viewer = base;
    viewer.replace(viewer.find("[3 1.000][1 2 3]"), 16, "[3 1.000][0 1600 0]");
    // Once body 3 no longer matches body 0's position, its "=0" mark goes away, and that alone
    // changes the state.
    EXPECT_EQ(tools::frameState(viewer), "6d 2 [0 3] | 0 5 0.57 -1.00");
    // A frame without devices gives a state with a leading blank.
    EXPECT_EQ(tools::frameState("exit"), " no devices");
}

}  // namespace
