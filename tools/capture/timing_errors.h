// The spread of replay timing errors (how late each datagram left against its
// recorded time), kept in a fixed histogram so a looping replay of days uses
// no more memory than one of seconds. Pure.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace tools {

class TimingErrors {
public:
    TimingErrors();
    // One datagram's error; early (negative) counts by its size.
    void add(std::chrono::nanoseconds error);
    long long count() const { return count_; }
    // The error that `fraction` (0 to 1) of the datagrams stayed within: to
    // the microsecond below 10 ms, to 100 microseconds below 10 s, beyond
    // that the largest error seen.
    std::chrono::microseconds percentile(double fraction) const;
    std::chrono::microseconds max() const { return std::chrono::duration_cast<std::chrono::microseconds>(max_); }

private:
    std::vector<std::uint32_t> buckets_;
    long long count_ = 0;
    std::chrono::nanoseconds max_{0};
};

}  // namespace tools
