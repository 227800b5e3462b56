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

// How many bits of a word are set, as the step file counts them.
using step::count_set;

} // namespace vostrel::VOSTREL_COPY
