#pragma once

#include "../core_copy.h"

#include <cstddef>

// The two ways a step file may count the set bits of a word; each step file
// says in its count_set which one its instruction sets take.
namespace vostrel::VOSTREL_COPY::step {

// Returns how many of bits are set, by the compiler's builtin: one
// instruction where the copy is built for one.
template <typename Word> inline std::size_t count_by_instruction(Word bits) {
  if constexpr (sizeof bits > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  } else {
    return static_cast<std::size_t>(__builtin_popcount(bits));
  }
}

// Returns how many of bits are set, by shifts, adds and a multiply.
template <typename Word> inline std::size_t count_by_arithmetic(Word bits) {
  constexpr Word kOnes = ~Word{0};
  bits -= (bits >> 1) & (kOnes / 3);
  bits = (bits & (kOnes / 5)) + ((bits >> 2) & (kOnes / 5));
  bits = (bits + (bits >> 4)) & (kOnes / 17);
  return static_cast<std::size_t>((bits * (kOnes / 255)) >> (8 * sizeof bits - 8));
}

} // namespace vostrel::VOSTREL_COPY::step
