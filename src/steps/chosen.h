#pragma once

#include "core_copy.h"

// The step file of this compile, named by the build: each copy of the core
// is compiled with one of these defined, so that a trial copy with other
// flags still gets the step it asks for.
#if defined(VOSTREL_STEP_AVX2)
#include "steps/avx2.h"
#elif defined(VOSTREL_STEP_SSE2)
#include "steps/sse2.h"
#elif defined(VOSTREL_STEP_NEON)
#include "steps/neon.h"
#elif defined(VOSTREL_STEP_WORDS)
#include "steps/words.h"
#else
#error "No step file named: the build defines VOSTREL_STEP_AVX2, _SSE2, _NEON or _WORDS"
#endif
