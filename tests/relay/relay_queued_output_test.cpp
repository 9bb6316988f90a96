// Console output through the bounded queue: units arrive whole and in order;
// a target that blocks (a console in selection mode) holds up only the
// writer, never the printing thread; a full queue drops and says so.
#include "relay/setup/console_output.h"
#include "relay/setup/queued_output.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;

namespace {

// A target whose writes wait while it is blocked, as a console in selection mode.
class BlockingTarget : public std::streambuf {
public:
    void block() {
        std::lock_guard lock(mutex_);
        blocked_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            blocked_ = false;
        }
        changed_.notify_all();
    }
    // Waits until the writer is held inside a write.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::unique_lock lock(mutex_);
        held_ = blocked_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !blocked_; });
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool blocked_ = false;
    bool held_ = false;
    std::string text_;
};

TEST(RelayQueuedOutput, UnitsArriveWholeAndInOrder) {
    std::ostringstream target;
    {
        QueuedOutput out(target);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&out, t] {
                for (int i = 0; i < 100; ++i)
                    printLine(out.stream(), "thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (std::thread& thread : threads) thread.join();
        printText(out.stream(), "last");
        out.finish();
        EXPECT_EQ(out.droppedUnits(), 0u);
    }
    std::istringstream lines(target.str());
    std::vector<int> next(4, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line == "last") break;
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 4);
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++);  // each thread's lines in its order
        ++count;
    }
    EXPECT_EQ(count, 400);
    EXPECT_EQ(line, "last");
}

TEST(RelayQueuedOutput, BlockedTargetDoesNotHoldUpThePrinter) {
    BlockingTarget blocking;
    std::ostream target(&blocking);
    QueuedOutput out(target, 64);
    blocking.block();
    printLine(out.stream(), "first");
    blocking.waitUntilHeld();  // the writer is stuck inside the console write
    // These return although nothing can be written: what fits is kept, the rest dropped.
    for (int i = 0; i < 100; ++i) printLine(out.stream(), "line " + std::to_string(i));
    EXPECT_GT(out.droppedUnits(), 0u);
    EXPECT_LT(out.droppedUnits(), 100u);
    const std::size_t dropped = out.droppedUnits();
    blocking.release();
    out.finish();  // writes what was kept
    const std::string text = blocking.text();
    // The first unit after the gap carries the note of how many were dropped.
    EXPECT_EQ(text.rfind("first\nline 0\n(" + std::to_string(dropped) +
                             " lines of output dropped: the console was not taking any)\nline 1\n",
                         0),
              0u)
        << text;
    const std::string lastKept = "line " + std::to_string(99 - dropped) + "\n";
    ASSERT_GE(text.size(), lastKept.size());
    EXPECT_EQ(text.substr(text.size() - lastKept.size()), lastKept) << text;
}

TEST(RelayQueuedOutput, AfterFinishWritesAtOnce) {
    std::ostringstream target;
    QueuedOutput out(target);
    printLine(out.stream(), "queued");
    out.finish();
    printLine(out.stream(), "direct");
    EXPECT_EQ(target.str(), "queued\ndirect\n");
}

}  // namespace
