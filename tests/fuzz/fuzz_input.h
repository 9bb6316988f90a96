// Reading a fuzzer's input as a few control bytes followed by a body, so that
// one input picks a configuration and the bytes to feed. Control bytes past
// the end of the input read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    // Everything not yet taken.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// A small deterministic generator for chunk sizes, seeded from the input so a
// crash reproduces from its file alone.
class ChunkSizes {
public:
    explicit ChunkSizes(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}

    // 1 to `limit` bytes; small sizes come up more often than large ones.
    std::size_t next(std::size_t limit) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const std::size_t cap = (state_ & 3) == 0 ? limit : 8;
        return 1 + (state_ >> 8) % (cap < limit ? cap : limit);
    }

private:
    std::uint32_t state_;
};

// Stops the fuzzer with the given text when a property does not hold.
[[noreturn]] void fuzzFailure(const char* what);

#define FUZZ_CHECK(condition)                      \
    do {                                           \
        if (!(condition)) fuzzFailure(#condition); \
    } while (0)
