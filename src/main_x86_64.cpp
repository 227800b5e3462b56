#include "avx2_support.h"
#include "conversion_run.h"
#include "platform.h"

// The same core, compiled for CPUs with AVX2 under its own namespace (see
// CMakeLists.txt).
namespace vostrel_avx2 {
int run_conversion(int argc, const char *const argv[]);
}

int main(int argc, char *argv[]) {
  const vostrel::platform::Arguments arguments = vostrel::platform::program_arguments(argc, argv);
  return vostrel::cpu_runs_avx2_core()
             ? vostrel_avx2::run_conversion(arguments.count, arguments.values)
             : vostrel::run_conversion(arguments.count, arguments.values);
}
