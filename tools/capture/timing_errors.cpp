// Replay timing errors: see timing_errors.h.
#include "timing_errors.h"

#include <cmath>

namespace tools {
namespace {
constexpr std::size_t kBuckets = 100'000;  // 100 ms at one microsecond each
}

TimingErrors::TimingErrors() : buckets_(kBuckets + 1, 0) {}

void TimingErrors::add(std::chrono::nanoseconds error) {
    if (error.count() < 0) error = -error;
    if (error > max_) max_ = error;
    const auto us = static_cast<std::size_t>(error.count() / 1000);
    ++buckets_[us < kBuckets ? us : kBuckets];
    ++count_;
}

std::chrono::microseconds TimingErrors::percentile(double fraction) const {
    if (count_ == 0) return std::chrono::microseconds{0};
    const auto wanted = static_cast<long long>(std::ceil(fraction * static_cast<double>(count_)));
    long long seen = 0;
    for (std::size_t us = 0; us < buckets_.size(); ++us) {
        seen += buckets_[us];
        if (seen >= wanted && seen > 0) return std::chrono::microseconds{static_cast<long long>(us)};
    }
    return std::chrono::microseconds{static_cast<long long>(kBuckets)};
}

}  // namespace tools
