// Counts the heap allocations of the whole bench process, so that a figure of
// allocations per frame can be printed beside the time per frame. The count
// comes from replacing the global operator new in this binary only.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made through operator new since the process started. Any thread.
std::uint64_t allocationCount();

}  // namespace bench
