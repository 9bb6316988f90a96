// SelectionState: the live state of the sixth key's switch, which pose is
// published under [DEST_ID]: a source body of [SRC_IDS] or the fixed viewer.
// Header-only; platform-free.
//
// Threading, the one rule for both fields: the controller reader thread is
// the only writer (advanceSourceSelection, and the loader before any thread
// exists); the relay thread reads them without a lock. Each is an atomic of
// its own with relaxed order: a frame may see the index of one press and the
// viewer flag of the next, which the relay accepts.
#pragma once

#include <atomic>
#include <cstdint>

namespace skerrit::controller {

struct SelectionState {
    // Position in srcIds of the selected source body; always less than the
    // number of srcIds once switching is on.
    std::atomic<std::uint32_t> srcIndex{0};
    // True while the fixed viewer is selected instead of a source body.
    std::atomic<bool> viewerActive{false};

    // Back to the first source body, as after loading.
    void reset() {
        srcIndex.store(0, std::memory_order_relaxed);
        viewerActive.store(false, std::memory_order_relaxed);
    }
};

}  // namespace skerrit::controller
