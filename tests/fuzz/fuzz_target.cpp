#include "reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  vostrel::fuzz::check_input(data, size, false);
  return 0;
}
