#pragma once

#include "core_copy.h"
#include "number_file.h"
#include "part_bits.h"

#include <cstddef>
#include <cstdint>

// The general path: the record of any piece, from the part's bitmaps,
// whatever it holds (zero bytes, leading zeros, more than ten digits, 511
// characters). Both ways to a part's lines take it for the lines their
// fast work leaves, and the driver for the pieces of a long line.
namespace vostrel::VOSTREL_COPY {

// Each digit is weighed by its own power of ten, so that the digits' sums
// do not wait on each other as value * 10 + digit would.
inline constexpr std::uint64_t kPowersOfTen[kMaxValueDigits] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Returns sum plus the digits of the word of text at base, weighed by the
// powers of ten below weight, which goes down by one for each.
template <typename Sum>
inline Sum weigh_digits(const char *text, std::size_t base, BitWord digits, std::size_t &weight,
                        Sum sum) {
  // Not unrolled: ten copies of it, in each place it is inlined, would
  // take a page of code more, which every run maps in.
#pragma GCC unroll 1
  for (; digits != 0; digits &= digits - 1) {
    const std::size_t at = base + lowest_set(digits);
    sum += static_cast<Sum>(text[at] - '0') * static_cast<Sum>(kPowersOfTen[--weight]);
  }
  return sum;
}

// Writes the record of the piece text[begin, end), whose bitmaps begin at
// text, when it holds a digit before its first zero byte; returns false
// once a write failed.
bool write_piece(const char *text, std::size_t begin, std::size_t end, NumberFileWriter &writer);

// Writes the records of text[begin, end), cut into pieces of 511
// characters; returns false once a write failed.
bool write_pieces(const char *text, std::size_t begin, std::size_t end, NumberFileWriter &writer);

} // namespace vostrel::VOSTREL_COPY
