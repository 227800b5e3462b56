#pragma once

#include "conversion_run.h"

// The copies of the conversion core. The first, namespace vostrel, is built
// for what every CPU of the target has. Each further copy is the same
// sources built for more instruction sets under a namespace of its own
// (CMake's VOSTREL_COPIES, which defines VOSTREL_COPY_SSE2 or
// VOSTREL_COPY_AVX2 here for each copy it builds), so that no inline function
// of one copy can stand in for another's at link time. Their entries are
// declared through the first copy's own type: a changed signature fails to
// compile or to link, never to run.
namespace vostrel_sse2 {
vostrel::RunConversion run_conversion;
}
namespace vostrel_avx2 {
vostrel::RunConversion run_conversion;
}

namespace vostrel {

// Returns whether this CPU has SSE2, which the sse2 copy is built for.
inline bool cpu_runs_sse2_copy() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

// Returns whether this CPU, and the system for its wide registers, supports
// every instruction set the avx2 copy is built for (AVX2, BMI1, BMI2,
// POPCNT; the list in CMakeLists.txt).
inline bool cpu_runs_avx2_copy() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

// Returns the run of the fastest copy built that this machine can run.
inline RunConversion *fastest_copy() {
#if defined(VOSTREL_COPY_AVX2)
  if (cpu_runs_avx2_copy()) {
    return vostrel_avx2::run_conversion;
  }
#endif
#if defined(VOSTREL_COPY_SSE2)
  if (cpu_runs_sse2_copy()) {
    return vostrel_sse2::run_conversion;
  }
#endif
  return run_conversion;
}

} // namespace vostrel
