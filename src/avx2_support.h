#pragma once

namespace vostrel {

// Returns whether this CPU, and the system for its wide registers, supports
// every instruction set the AVX2 copy of the core is compiled for (the list
// in CMakeLists.txt).
inline bool cpu_runs_avx2_core() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

} // namespace vostrel
