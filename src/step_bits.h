#pragma once

#include "core_copy.h"
#include "steps/chosen.h"

#include <cstddef>

// Bit work on the block converter's bitmap words.
namespace vostrel::VOSTREL_COPY {

// Returns the index of the lowest set bit of bits, which must not be 0.
template <typename Word> inline std::size_t lowest_set(Word bits) {
  if constexpr (sizeof bits > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_ctzll(bits));
  } else {
    return static_cast<std::size_t>(__builtin_ctz(bits));
  }
}

// Returns the index after the highest set bit of bits, which must not be 0.
template <typename Word> inline std::size_t past_highest_set(Word bits) {
  if constexpr (sizeof bits > sizeof(unsigned)) {
    return 8 * sizeof bits - static_cast<std::size_t>(__builtin_clzll(bits));
  } else {
    return 8 * sizeof bits - static_cast<std::size_t>(__builtin_clz(bits));
  }
}

// Returns how many of bits are set: by the instruction where the step file
// says the copy has one, else by shifts, adds and a multiply, as the
// compiler's own fallback is a call into libgcc_s, one more library to load.
template <typename Word> inline std::size_t count_set(Word bits) {
  if constexpr (step::kCountsByInstruction) {
    return static_cast<std::size_t>(sizeof bits > sizeof(unsigned)
                                        ? __builtin_popcountll(bits)
                                        : __builtin_popcount(static_cast<unsigned>(bits)));
  } else {
    constexpr Word kOnes = ~Word{0};
    bits -= (bits >> 1) & (kOnes / 3);
    bits = (bits & (kOnes / 5)) + ((bits >> 2) & (kOnes / 5));
    bits = (bits + (bits >> 4)) & (kOnes / 17);
    return static_cast<std::size_t>((bits * (kOnes / 255)) >> (8 * sizeof bits - 8));
  }
}

} // namespace vostrel::VOSTREL_COPY
