#include "number_file.h"
#include "step_scan.h"

#include <cstring>

namespace vostrel::VOSTREL_COPY {

namespace {

// Inside the walk a value travels as a plain integer, with this for "no
// digit": an optional returned from several places is built in memory, and
// reading it back whole right after its parts were stored stalls the loop.
constexpr std::uint64_t kNoDigit = std::uint64_t{1} << 32;

// The walk: a step at a time up to the piece's first zero byte or line feed,
// visiting only the digits, and only until the value is over the limit. The
// stale bytes after the piece's end are in its last step's masks but never
// used. The value stays in 32 bits: the tenth digit is checked against the
// limit before it is added.
std::uint64_t digits_value(const PieceBuffer &piece) {
  std::uint32_t value = 0;
  std::size_t significant = 0;
  bool found = false;
  for (std::size_t offset = 0; offset < kPieceBufferSize; offset += kStep) {
    const DigitMasks masks = digit_masks_in_step(piece + offset);
    StepMask digits = bits_before(masks.digits, masks.stops);
    found |= digits != 0;
    // Once a digit counts, every later one does too.
    if (significant > 0 && significant + count_bits(digits) > kMaxValueDigits) {
      return kMaxValue;
    }
    for (; digits != 0; digits &= digits - 1) {
      const auto digit = static_cast<std::uint32_t>(piece[offset + lowest_bit_index(digits)] - '0');
      if (significant == 0 && digit == 0) {
        continue; // leading zeros never count
      }
      if (significant == kMaxValueDigits ||
          (significant == kMaxValueDigits - 1 &&
           (value > kMaxValue / 10 || (value == kMaxValue / 10 && digit > kMaxValue % 10)))) {
        return kMaxValue;
      }
      value = value * 10 + digit;
      ++significant;
    }
    if (masks.stops != 0) {
      break;
    }
  }
  return found ? value : kNoDigit;
}

std::optional<Value> optional_value(std::uint64_t value) {
  if (value == kNoDigit) {
    return std::nullopt;
  }
  return static_cast<Value>(value);
}

} // namespace

std::optional<Value> extract_value(const PieceBuffer &piece) {
  return optional_value(digits_value(piece));
}

} // namespace vostrel::VOSTREL_COPY
