#pragma once
// FUZZ_CHECK(condition, printf-style message): when the condition fails the
// message goes to stderr and the process aborts, which libFuzzer reports as a
// crash and saves the input that caused it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                  \
  do {                                                              \
    if (!(condition)) {                                             \
      std::fprintf(stderr, "check failed: %s\n  ", #condition);     \
      std::fprintf(stderr, __VA_ARGS__);                            \
      std::fputc('\n', stderr);                                     \
      std::abort();                                                 \
    }                                                               \
  } while (0)
