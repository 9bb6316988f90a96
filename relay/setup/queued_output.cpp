// Console output through a bounded queue: see queued_output.h.
#include "relay/setup/queued_output.h"

#include <utility>

namespace skerrit::setup {

// Members start in declaration order, so buffer_ and stream_ exist before the writer thread is
// started in the body and first touches the queue.
QueuedOutput::QueuedOutput(std::ostream& target, std::size_t maxQueuedBytes)
    : target_(target), maxQueuedBytes_(maxQueuedBytes), buffer_(*this), stream_(&buffer_) {
    writer_ = std::thread([this] { writeLoop(); });
}

QueuedOutput::~QueuedOutput() { finish(); }

// Flushing first turns any unflushed text into a last unit before the writer is told to stop. The
// writer drains the queue before it returns. Only then does finished_ make push() write directly.
// A second call finds the thread no longer joinable.
void QueuedOutput::finish() {
    stream_.flush();
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(mutex_);
    finished_ = true;
}

std::size_t QueuedOutput::droppedUnits() const {
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

void QueuedOutput::push(std::string unit) {
    if (unit.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            target_ << unit;  // after finish: written at once, nothing left to keep order with
            target_.flush();
            return;
        }
        // A unit is dropped only when something is already queued, so one unit larger than the
        // whole limit still gets through an empty queue. With the 1 MiB limit and 1,048,000 bytes
        // queued, a 600-byte unit is dropped.
        if (queuedBytes_ + unit.size() > maxQueuedBytes_ && !queue_.empty()) {
            ++droppedSinceNote_;
            ++droppedTotal_;
            return;
        }
        queuedBytes_ += unit.size();
        queue_.push_back(std::move(unit));
    }
    changed_.notify_one();
}

void QueuedOutput::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) return;  // finishing and drained
        std::string unit = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= unit.size();
        // The drop count is taken under the same lock as the unit, so the note follows the unit
        // that was queued before those drops.
        const std::size_t dropped = std::exchange(droppedSinceNote_, 0);
        // Writing happens unlocked, so a target that blocks holds up only this thread, never the
        // pushers.
        lock.unlock();
        target_ << unit;
        if (dropped > 0) target_ << "(" << dropped << " lines of output dropped: the console was not taking any)\n";
        target_.flush();
        lock.lock();
    }
}

QueuedOutput::Buffer::int_type QueuedOutput::Buffer::overflow(int_type c) {
    // Characters only gather in pending_; nothing reaches the queue until a flush calls sync().
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize QueuedOutput::Buffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

int QueuedOutput::Buffer::sync() {
    // Each flush hands over what was gathered as one unit; an empty one is discarded by push().
    owner_.push(std::exchange(pending_, std::string()));
    return 0;
}

}  // namespace skerrit::setup
