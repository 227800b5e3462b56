#include "core_copies.h"
#include "platform.h"

// The entry where the build made further copies of the core: the CPU is
// asked once, and the fastest copy it can run does the whole run.
int main(int argc, char *argv[]) {
  const vostrel::platform::Arguments arguments = vostrel::platform::program_arguments(argc, argv);
  return vostrel::fastest_copy()(arguments.count, arguments.values);
}
