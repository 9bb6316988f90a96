// Console output that never holds up the thread writing it: whole units
// (what one printLine or printText flushes) go into a bounded queue that one
// writer thread copies to the real stream in order. A console that cannot be
// written (a Windows console in selection mode blocks every write) then
// stops only the writer; once the queue is full further units are dropped
// and counted, and a note says how many when writing works again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

namespace skerrit::setup {

class QueuedOutput {
public:
    // target is written by the writer thread only, until finish().
    explicit QueuedOutput(std::ostream& target, std::size_t maxQueuedBytes = 1 << 20);
    ~QueuedOutput();  // finish()
    QueuedOutput(const QueuedOutput&) = delete;
    QueuedOutput& operator=(const QueuedOutput&) = delete;

    // The stream to print to (through printLine/printText, which flush each unit).
    std::ostream& stream() { return stream_; }

    // Writes out what is queued and ends the writer. Safe to repeat.
    void finish();

    // Units dropped because the queue was full, all told.
    std::size_t droppedUnits() const;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(QueuedOutput& owner) : owner_(owner) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        QueuedOutput& owner_;
        std::string pending_;
    };

    void push(std::string unit);
    void writeLoop();

    std::ostream& target_;
    const std::size_t maxQueuedBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t droppedSinceNote_ = 0;
    std::size_t droppedTotal_ = 0;
    bool finishing_ = false;
    bool finished_ = false;  // the writer has ended: units are written at once
    Buffer buffer_;
    std::ostream stream_;
    std::thread writer_;
};

}  // namespace skerrit::setup
