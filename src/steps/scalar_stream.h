#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The digit stream's two primitives on general registers alone, for a step
// file whose instruction set has no byte shuffle to compress with. It is
// included at the end of such a file, after its Bitmask.
namespace vostrel::VOSTREL_COPY::step {

// Writes the bytes of the step at bytes that keep marks, in order, at out:
// a digit as its value, 0 to 9, a line feed as 0xFF; returns the end of
// what it wrote.
inline char *compress_digits(const char *bytes, Bitmask keep, char *out) {
  for (; keep != 0; keep &= keep - 1) {
    const char byte =
        bytes[sizeof keep > sizeof(unsigned) ? __builtin_ctzll(keep)
                                             : __builtin_ctz(static_cast<unsigned>(keep))];
    *out++ = byte == '\n' ? '\xFF' : static_cast<char>(byte - '0');
  }
  return out;
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order; returns how many.
inline std::size_t compress_places(Bitmask found, std::uint16_t base, std::uint16_t *out) {
  std::size_t count = 0;
  for (; found != 0; found &= found - 1) {
    out[count++] = static_cast<std::uint16_t>(
        base + (sizeof found > sizeof(unsigned) ? __builtin_ctzll(found)
                                                : __builtin_ctz(static_cast<unsigned>(found))));
  }
  return count;
}

// Returns the number that the eight digit bytes at bytes spell, byte 0 the
// most significant: pairs, fours, then both halves weighed side by side.
inline std::uint64_t eight_digits_value(const char *bytes) {
  std::uint64_t digits = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    digits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  digits = (digits * (10 << 8 | 1)) >> 8 & 0x00FF00FF00FF00FFu;
  digits = (digits * (100 << 16 | 1)) >> 16 & 0x0000FFFF0000FFFFu;
  return (digits * (std::uint64_t{10000} << 32 | 1)) >> 32;
}

// Returns the number that the digit bytes before end spell, count of them
// (the last 16 where there are more), each 0 to 9. The 16 bytes before end
// must be readable.
inline std::uint64_t digits_value(const char *end, std::size_t count) {
  char digits[16];
  std::memcpy(digits, end - 16, sizeof digits);
  const std::size_t kept = count < 16 ? count : 16;
  std::memset(digits, 0, 16 - kept);
  return eight_digits_value(digits) * 100000000u + eight_digits_value(digits + 8);
}

} // namespace vostrel::VOSTREL_COPY::step
