/*
 * Prints the failed property's text to stderr, then aborts so the fuzzer stops.
 */
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

void fuzzFailure(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    // Abort keeps the declared noreturn promise: no return reaches FUZZ_CHECK's caller.
    std::abort();
}
