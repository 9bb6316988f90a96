// The simulated tracker's frames: well-formed records with consistent counts
// and CR LF line ends, bodies that really move, steady pacing rules, and the
// real tracker-sim sending consecutive frames to a loopback port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/child_process.h"
#include "tools/common/udp_socket.h"
#include "tools/common/wait_events.h"
#include "tools/tracker/body_motion.h"
#include "tools/tracker/tracking_frame.h"

namespace {

using namespace tools;

// Splits on single blanks and keeps empty words. For example, "a  b" gives {"a", "", "b"}, and
// "6dcal 3 " gives {"6dcal", "3", ""} because the loop also runs once at pos == size. This is what
// lets checkFrame notice trailing blanks and doubled blanks.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const auto end = text.find(' ', pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return out;
}

// strtod must consume the whole string, so "5x" is rejected where the parse stops at the x. The
// empty string is rejected before strtod runs.
bool isNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// Reads "[a b c]" groups from pos; fills the numbers of each group.
std::vector<std::vector<double>> groups(const std::string& line, std::size_t pos) {
    std::vector<std::vector<double>> out;
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        EXPECT_EQ(line[pos], '[') << line;
        const auto close = line.find(']', pos);
        if (line[pos] != '[' || close == std::string::npos) {
            ADD_FAILURE() << "unclosed group in " << line;
            break;
        }
        std::vector<double> numbers;
        for (const auto& w : words(line.substr(pos + 1, close - pos - 1))) {
            EXPECT_TRUE(isNumber(w)) << "'" << w << "' in " << line;
            numbers.push_back(std::strtod(w.c_str(), nullptr));
        }
        out.push_back(numbers);
        pos = close + 1;
    }
    return out;
}

// The -1 defaults show which fields checkFrame never reached because it returned early. Each sixD
// entry holds 17 numbers: the id at index 0, the quality at 1, the position at 2 to 7 and the
// rotation at 8 to 16.
struct ParsedFrame {
    long long counter = -1;
    int bodies = -1;
    std::vector<std::vector<double>> sixD;  // per body: id, quality, 6 position values, 9 rotation values
};

// Checks everything a relay relies on and returns what was read.
ParsedFrame checkFrame(const std::string& text, const FrameOptions& o) {
    ParsedFrame f;
    const std::string eol = o.crlf ? "\r\n" : "\n";
    EXPECT_TRUE(text.ends_with(eol));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        EXPECT_NE(end, std::string::npos);
        std::string line = text.substr(pos, end - pos);
        if (o.crlf) {
            EXPECT_TRUE(line.ends_with('\r')) << "line without CR: " << line;
            if (line.ends_with('\r')) line.pop_back();
        }
        EXPECT_EQ(line.find('\r'), std::string::npos) << "stray CR in " << line;
        EXPECT_FALSE(line.empty());
        lines.push_back(line);
        pos = end + 1;
    }
    std::vector<std::string> ids;
    for (const auto& l : lines) ids.push_back(words(l)[0]);
    std::vector<std::string> expected{"fr"};
    if (o.timestamp) expected.push_back("ts");
    for (const char* id : {"6dcal", "6d", "3d"}) expected.push_back(id);
    EXPECT_EQ(ids, expected);
    if (ids != expected) return f;

    std::size_t i = 0;
    const auto fr = words(lines[i++]);
    EXPECT_EQ(fr.size(), 2u);
    // The counter is returned so that callers can compare counters across frames.
    f.counter = std::atoll(fr[1].c_str());
    if (o.timestamp) {
        const auto ts = words(lines[i++]);
        EXPECT_EQ(ts.size(), 2u);
        EXPECT_TRUE(isNumber(ts[1]));
    }
    const auto cal = words(lines[i++]);
    EXPECT_EQ(cal.size(), 2u);  // a third (even empty) word would hide the count from the relay
    EXPECT_EQ(cal[1], std::to_string(o.bodies));

    const std::string& sixD = lines[i++];
    f.bodies = std::atoi(words(sixD)[1].c_str());
    EXPECT_EQ(f.bodies, o.bodies);
    const auto first = sixD.find('[');
    if (o.bodies > 0) {
        // The relay reads the count from the text between "6d " and the blank before the first "[".
        EXPECT_NE(first, std::string::npos);
        if (first == std::string::npos) return f;
        EXPECT_EQ(sixD.substr(0, first), "6d " + std::to_string(o.bodies) + " ");
        const auto g = groups(sixD, first);
        // Each body takes three groups: [id quality], six position values and nine rotation
        // values. Three bodies must therefore give nine groups.
        EXPECT_EQ(g.size(), static_cast<std::size_t>(3 * o.bodies));
        // b + 2 < size keeps a short group list from being read past its end. A body whose groups
        // have the wrong sizes is reported and left out of sixD.
        for (std::size_t b = 0; b + 2 < g.size(); b += 3) {
            EXPECT_EQ(g[b].size(), 2u);
            EXPECT_EQ(g[b + 1].size(), 6u);
            EXPECT_EQ(g[b + 2].size(), 9u);
            if (g[b].size() != 2 || g[b + 1].size() != 6 || g[b + 2].size() != 9) continue;
            // b / 3 is the body's index, so the group at b = 6 must start with id 2.
            EXPECT_EQ(g[b][0], static_cast<double>(b / 3)) << "ids run from 0";
            std::vector<double> body = g[b];
            body.insert(body.end(), g[b + 1].begin(), g[b + 1].end());
            body.insert(body.end(), g[b + 2].begin(), g[b + 2].end());
            f.sixD.push_back(body);
        }
        // Entries follow each other with exactly one blank between them.
        int separators = 0;
        // Groups within a body touch each other, so "] [" occurs only between bodies. Three bodies
        // must give two of them, and no doubled blank may appear anywhere on the line.
        for (auto at = sixD.find("] ["); at != std::string::npos; at = sixD.find("] [", at + 1)) ++separators;
        EXPECT_EQ(separators, o.bodies - 1);
        EXPECT_EQ(sixD.find("  "), std::string::npos);
    } else {
        EXPECT_EQ(first, std::string::npos);
        // With no bodies the line must be exactly "6d 0", with no trailing blank.
        EXPECT_EQ(sixD, "6d 0");
    }
    const std::string& threeD = lines[i++];
    EXPECT_EQ(std::atoi(words(threeD)[1].c_str()), o.markers);
    if (o.markers > 0) {
        const auto g = groups(threeD, threeD.find('['));
        // Each marker takes two groups, and the second of each pair, at the odd index, holds three
        // coordinates.
        EXPECT_EQ(g.size(), static_cast<std::size_t>(2 * o.markers));
        for (std::size_t m = 1; m < g.size(); m += 2) EXPECT_EQ(g[m].size(), 3u);
    }
    return f;
}

struct FrameCase {
    int bodies;
    int markers;
    bool timestamp;
    bool crlf;
};

class TrackingFrameText : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TrackingFrameText, IsWellFormedAtManyTimes) {
    const auto c = GetParam();
    const FrameOptions o{c.bodies, c.markers, c.timestamp, c.crlf};
    // Times range from the start, through a fraction of a 60 Hz frame, to an hour, so the
    // formatting and the poses are checked well away from t = 0.
    for (const double t : {0.0, 0.0166, 1.5, 37.25, 3600.0}) {
        const auto f = checkFrame(buildTrackingFrame(42, t, o), o);
        EXPECT_EQ(f.counter, 42);
        EXPECT_EQ(f.sixD.size(), static_cast<std::size_t>(c.bodies));
        for (const auto& body : f.sixD) {
            EXPECT_EQ(body[1], 1.0);  // quality
            // The rotation matrix must be a rotation: orthonormal columns.
            const double* r = &body[8];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    double dot = 0;
                    for (int k = 0; k < 3; ++k) dot += r[3 * a + k] * r[3 * b + k];
                    EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-5);
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, TrackingFrameText,
                         ::testing::Values(FrameCase{3, 2, true, true}, FrameCase{1, 0, true, true},
                                           FrameCase{0, 0, true, true}, FrameCase{7, 5, false, true},
                                           FrameCase{3, 2, true, false}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             const auto& c = info.param;
                             // Names such as "3bodies_2markers_ts_crlf" or "7bodies_5markers_crlf"
                             // must differ between cases and use only letters, digits and
                             // underscores.
                             return std::to_string(c.bodies) + "bodies_" + std::to_string(c.markers) + "markers" +
                                    (c.timestamp ? "_ts" : "") + (c.crlf ? "_crlf" : "_lf");
                         });

// For each of four bodies, one 60 Hz step must move less than 30 units, while one second must move
// more than 50. Two bodies at the same time must be in different places.
TEST(BodyMotion, BodiesMoveSmoothlyAndApart) {
    for (int b = 0; b < 4; ++b) {
        const auto a = bodyPoseAt(b, 1.0);
        const auto next = bodyPoseAt(b, 1.0 + 1.0 / 60);
        const auto later = bodyPoseAt(b, 2.0);
        double step = 0, moved = 0;
        for (int k = 0; k < 3; ++k) {
            step += std::pow(next.position[k] - a.position[k], 2);
            moved += std::pow(later.position[k] - a.position[k], 2);
        }
        EXPECT_LT(std::sqrt(step), 30.0) << "no jumps between frames at 60 Hz";
        EXPECT_GT(std::sqrt(moved), 50.0) << "but visible motion within a second";
    }
    const auto b0 = bodyPoseAt(0, 3.0), b1 = bodyPoseAt(1, 3.0);
    EXPECT_NE(b0.position, b1.position);
}

// The deadlines are start plus slot times period. A slot counts as skipped when its deadline is at
// least a period behind the wake time. At 57 ms, slot 3 (30 ms) and slot 4 (40 ms) are 27 and 17
// ms behind and are skipped. Slot 5 (50 ms) is only 7 ms behind, so it is due, and advance returns
// 2.
TEST(Pacer, KeepsAbsoluteDeadlinesAndSkipsWhatIsLongOver) {
    const auto start = Clock::time_point{} + std::chrono::seconds(100);
    const auto period = std::chrono::milliseconds(10);
    Pacer p(period, start);
    EXPECT_EQ(p.deadline(), start);
    // Woken a little late: the next deadline is still start + 10 ms, no drift.
    EXPECT_EQ(p.advance(start + std::chrono::milliseconds(3)), 0);
    EXPECT_EQ(p.deadline(), start + period);
    // Late by less than a period: no skip, the frame goes out at once.
    EXPECT_EQ(p.advance(start + std::chrono::milliseconds(25)), 0);
    EXPECT_EQ(p.deadline(), start + 2 * period);
    // Stalled for 55 ms: slots 3 and 4 are skipped, slot 5 is due.
    EXPECT_EQ(p.advance(start + std::chrono::milliseconds(57)), 2);
    EXPECT_EQ(p.slot(), 5);
    EXPECT_EQ(p.deadline(), start + 5 * period);
}

TEST(Endpoint, ParsesHostAndPortStrictly) {
    struct Case {
        const char* text;
        bool zeroAllowed;
        const char* host;  // nullptr: rejected
        int port;
    };
    // A bare port gets the host 127.0.0.1. Port 0 is accepted only when zeroAllowed is set. 65536,
    // a 999 octet, "example", and a missing host or port are all refused, while "localhost" is
    // accepted.
    for (const Case c :
         {Case{"127.0.0.1:5000", false, "127.0.0.1", 5000}, Case{"5001", false, "127.0.0.1", 5001},
          Case{"localhost:7", false, "localhost", 7}, Case{"10.1.2.3:65535", false, "10.1.2.3", 65535},
          Case{"127.0.0.1:0", true, "127.0.0.1", 0}, Case{"127.0.0.1:0", false, nullptr, 0},
          Case{"127.0.0.1:65536", false, nullptr, 0}, Case{"999.0.0.1:5", false, nullptr, 0},
          Case{"example:5", false, nullptr, 0}, Case{":5", false, nullptr, 0}, Case{"127.0.0.1:", false, nullptr, 0},
          Case{"127.0.0.1:5x", false, nullptr, 0}, Case{"", false, nullptr, 0}}) {
        const auto e = parseEndpoint(c.text, c.zeroAllowed);
        if (!c.host) {
            EXPECT_FALSE(e) << c.text;
            continue;
        }
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->port, c.port);
    }
}

TEST(TrackerSim, SendsConsecutiveWellFormedFramesToLoopback) {
    std::string error;
    auto socket = UdpSocket::open(error);
    ASSERT_TRUE(socket) << error;
    ASSERT_TRUE(socket->bind({"127.0.0.1", 0}, error)) << error;
    const auto port = std::to_string(socket->localPort());

    tools_test::ChildProcess tracker({TRACKER_SIM, "--to", "127.0.0.1:" + port, "--rate", "100", "--frames", "6",
                                      "--bodies", "2", "--first", "100"});
    ASSERT_TRUE(tracker.isRunning());
    std::vector<char> buffer(65536);
    std::vector<long long> counters;
    const FrameOptions o{2, 2, true, true};
    while (counters.size() < 6) {
        pollfd p{socket->fd(), POLLIN, 0};
        // Waits until an absolute deadline 20 s away, so a tracker that never sends fails instead
        // of hanging. A positive result means the socket is readable.
        ASSERT_GT(waitEvents({&p, 1}, Clock::now() + std::chrono::seconds(20)), 0) << "no frame within 20 s";
        const long n = socket->receive(buffer);
        ASSERT_GT(n, 0);
        counters.push_back(checkFrame(std::string(buffer.data(), static_cast<std::size_t>(n)), o).counter);
    }
    // Counters rise from the first one; a loaded machine may make the tracker
    // skip a slot that is long over, which shows as a gap, never as a repeat.
    EXPECT_EQ(counters.front(), 100);
    // Strictly rising counters allow gaps but catch any repeated or reordered frame.
    for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_GT(counters[i], counters[i - 1]);
    EXPECT_EQ(tracker.wait(), 0);
}

TEST(TrackerSim, RejectsBadOptions) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{TRACKER_SIM},
                                               {TRACKER_SIM, "--to", "127.0.0.1:70000"},
                                               {TRACKER_SIM, "--to", "127.0.0.1:9", "--rate", "fast"},
                                               {TRACKER_SIM, "--to", "127.0.0.1:9", "--bodies", "-1"},
                                               {TRACKER_SIM, "--to", "127.0.0.1:9", "--what"}}) {
        tools_test::ChildProcess p(args);
        EXPECT_EQ(p.wait(), 2) << args.back();
    }
}

}  // namespace
