#include "conversion_run.h"

// The same core, compiled for CPUs with AVX2 under its own namespace (see
// CMakeLists.txt).
namespace vostrel_avx2 {
int run_conversion(int argc, const char *const argv[]);
}

namespace {

// Returns whether this CPU, and the system for its wide registers, can run
// the AVX2 copy: every instruction set it was compiled for.
bool can_run_avx2_core() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

} // namespace

int main(int argc, char *argv[]) {
  return can_run_avx2_core() ? vostrel_avx2::run_conversion(argc, argv)
                             : vostrel::run_conversion(argc, argv);
}
