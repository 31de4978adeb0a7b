#pragma once

// The SSE2 code paths, on every x86-64 target, unless a build asks for the plain ones
// (-DORLANT_NO_SIMD), which is how those are tested on x86-64 too.
#if defined(__SSE2__) && ! defined(ORLANT_NO_SIMD)
#define ORLANT_SSE2 1
#include <emmintrin.h>
#else
#define ORLANT_SSE2 0
#endif
