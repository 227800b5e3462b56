#include "conversion_run.h"
#include "platform.h"

int main(int argc, char *argv[]) {
  const vostrel::platform::Arguments arguments = vostrel::platform::program_arguments(argc, argv);
  return vostrel::run_conversion(arguments.count, arguments.values);
}
