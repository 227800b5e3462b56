#include "conversion_run.h"
#include "core_copies.h"
#include "platform.h"

// The CPU is asked once, here, and the fastest copy it can run converts
// every piece of the run.
int main(int argc, char *argv[]) {
  const vostrel::platform::Arguments arguments = vostrel::platform::program_arguments(argc, argv);
  return vostrel::run_conversion(arguments.count, arguments.values, vostrel::fastest_copy());
}
