// What a fuzz target does when an invariant breaks: say which, and abort so
// that libFuzzer keeps the input as a crash.
#ifndef KOV_TESTS_FUZZ_FUZZ_CHECK_H
#define KOV_TESTS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

#endif
