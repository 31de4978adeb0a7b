#pragma once

// Builds a function twice, for any x86-64 and for AVX2, and lets the loader pick per machine.
// Not under ThreadSanitizer: it instruments the loader's resolver, which runs before the
// sanitizer's runtime is set up, and the program crashes before main.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
#define ORLANT_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define ORLANT_VECTOR_CLONES
#endif
