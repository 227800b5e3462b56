#pragma once

#include "core_copy.h"
#include "steps/chosen.h"

#include <cstddef>

// Bit work on the masks the scans return: a bit (or, with machine words, a
// byte's high bit) for each matching byte of a step, lower bytes in lower
// bits.
namespace vostrel::VOSTREL_COPY {

// A bit for each matching byte of a step, lower bytes in lower bits.
using StepMask = step::Mask;

// Returns the index in its step of the byte of mask's lowest bit; mask must not be 0.
inline std::size_t lowest_bit_index(StepMask mask) {
  if constexpr (sizeof mask > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_ctzll(mask)) / step::kMaskBitsPerByte;
  } else {
    return static_cast<std::size_t>(__builtin_ctz(mask)) / step::kMaskBitsPerByte;
  }
}

// Returns how many bytes mask marks.
inline std::size_t count_bits(StepMask mask) {
#if defined(__POPCNT__) || defined(__ARM_NEON)
  if constexpr (sizeof mask > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_popcountll(mask));
  } else {
    return static_cast<std::size_t>(__builtin_popcount(mask));
  }
#else
  // Without the instruction (x86's POPCNT, or NEON's CNT) the builtin
  // becomes a library call.
  constexpr StepMask kOnes = ~StepMask{0};
  mask -= (mask >> 1) & (kOnes / 3);
  mask = (mask & (kOnes / 5)) + ((mask >> 2) & (kOnes / 5));
  mask = (mask + (mask >> 4)) & (kOnes / 17);
  return static_cast<std::size_t>((mask * (kOnes / 255)) >> (8 * sizeof mask - 8));
#endif
}

// Returns the bits of mask below its lowest set bit in limit (all of them when limit is 0).
inline StepMask bits_before(StepMask mask, StepMask limit) {
  return mask & ((limit & (~limit + 1)) - 1);
}

} // namespace vostrel::VOSTREL_COPY
