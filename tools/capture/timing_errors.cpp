// Replay timing errors: see timing_errors.h.
#include "tools/capture/timing_errors.h"

#include <cmath>

namespace tools {
namespace {

// One microsecond per bucket up to 10 ms, then 100 microseconds up to 10 s;
// the last bucket holds everything later.
constexpr long long kFineLimitUs = 10'000;
constexpr long long kCoarseStepUs = 100;
constexpr long long kCoarseLimitUs = 10'000'000;
constexpr std::size_t kBuckets = kFineLimitUs + (kCoarseLimitUs - kFineLimitUs) / kCoarseStepUs;

std::size_t bucketOf(long long us) {
    if (us < kFineLimitUs) return static_cast<std::size_t>(us);
    if (us < kCoarseLimitUs) return static_cast<std::size_t>(kFineLimitUs + (us - kFineLimitUs) / kCoarseStepUs);
    return kBuckets;
}

long long lowerBoundOf(std::size_t bucket) {
    const auto b = static_cast<long long>(bucket);
    return b < kFineLimitUs ? b : kFineLimitUs + (b - kFineLimitUs) * kCoarseStepUs;
}

}  // namespace

TimingErrors::TimingErrors() : buckets_(kBuckets + 1, 0) {}

void TimingErrors::add(std::chrono::nanoseconds error) {
    if (error.count() < 0) error = -error;
    if (error > max_) max_ = error;
    ++buckets_[bucketOf(error.count() / 1000)];
    ++count_;
}

std::chrono::microseconds TimingErrors::percentile(double fraction) const {
    if (count_ == 0) return std::chrono::microseconds{0};
    const auto wanted = static_cast<long long>(std::ceil(fraction * static_cast<double>(count_)));
    long long seen = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        seen += buckets_[bucket];
        if (seen >= wanted && seen > 0) return std::chrono::microseconds{lowerBoundOf(bucket)};
    }
    // Beyond the histogram: the largest error seen is the honest answer.
    return max();
}

}  // namespace tools
