#include "digit_reference.h"

#include <cstdint>

namespace vostrel::testing {

std::optional<Value> extract_value_bytewise(const PieceBuffer &piece) {
  bool found = false;
  std::size_t significant = 0;
  std::uint64_t value = 0;
  for (const char c : piece) {
    if (c == '\0' || c == '\n') {
      break;
    }
    if (c < '0' || c > '9') {
      continue;
    }
    found = true;
    if (significant == 0 && c == '0') {
      continue;
    }
    // Past ten significant digits the value is over the limit for good.
    if (++significant <= 10) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  if (!found) {
    return std::nullopt;
  }
  return significant > 10 || value > kMaxValue ? kMaxValue : static_cast<Value>(value);
}

} // namespace vostrel::testing
