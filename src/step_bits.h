#pragma once

#include "core_copy.h"
#include "steps/chosen.h"

#include <cstddef>
#include <cstdint>

// Bit work on the masks the scans return: a bit (or, with machine words, a
// byte's high bit) for each matching byte of a step, lower bytes in lower
// bits.
namespace vostrel::VOSTREL_COPY {

// A bit for each matching byte of a step, lower bytes in lower bits.
using StepMask = step::Mask;

// Returns the index of word's lowest set bit; word must not be 0.
template <typename Word> inline std::size_t lowest_set(Word word) {
  if constexpr (sizeof word > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_ctzll(word));
  } else {
    return static_cast<std::size_t>(__builtin_ctz(word));
  }
}

// Returns the index after word's highest set bit; word must not be 0.
template <typename Word> inline std::size_t past_highest_set(Word word) {
  if constexpr (sizeof word > sizeof(unsigned)) {
    return 8 * sizeof word - static_cast<std::size_t>(__builtin_clzll(word));
  } else {
    return 8 * sizeof word - static_cast<std::size_t>(__builtin_clz(word));
  }
}

// Returns how many bits of word are set.
template <typename Word> inline std::size_t count_set(Word word) {
#if defined(__POPCNT__) || defined(__ARM_NEON) || defined(__s390x__)
  if constexpr (sizeof word > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_popcountll(word));
  } else {
    return static_cast<std::size_t>(__builtin_popcount(word));
  }
#else
  // Without the instruction (x86's POPCNT, NEON's CNT, z's POPCNT) the
  // builtin becomes a call into libgcc_s, one more library to load and
  // to depend on.
  constexpr Word kOnes = ~Word{0};
  word -= (word >> 1) & (kOnes / 3);
  word = (word & (kOnes / 5)) + ((word >> 2) & (kOnes / 5));
  word = (word + (word >> 4)) & (kOnes / 17);
  return static_cast<std::size_t>((word * (kOnes / 255)) >> (8 * sizeof word - 8));
#endif
}

// Returns the index in its step of the byte of mask's lowest bit; mask must not be 0.
inline std::size_t lowest_bit_index(StepMask mask) {
  return lowest_set(mask) / step::kMaskBitsPerByte;
}

// Returns how many bytes mask marks.
inline std::size_t count_bits(StepMask mask) { return count_set(mask); }

// Returns the bits of mask below its lowest set bit in limit (all of them when limit is 0).
inline StepMask bits_before(StepMask mask, StepMask limit) {
  return mask & ((limit & (~limit + 1)) - 1);
}

// Returns mask with one bit per byte, byte 0 lowest: as it is where the
// step gives one bit per byte; gathered from each byte's top bit where it
// gives several (NEON's nibble, the machine word's high bit).
inline std::uint64_t byte_bits(StepMask mask) {
  if constexpr (step::kMaskBitsPerByte == 1) {
    return mask;
  } else if constexpr (step::kMaskBitsPerByte == 4) {
    std::uint64_t bits = (std::uint64_t{mask} >> 3) & 0x1111111111111111u;
    bits = (bits | bits >> 3) & 0x0303030303030303u;
    bits = (bits | bits >> 6) & 0x000F000F000F000Fu;
    bits = (bits | bits >> 12) & 0x000000FF000000FFu;
    return (bits | bits >> 24) & 0xFFFFu;
  } else if constexpr (sizeof mask == 8) {
    // The multiply gathers the eight high bits, each 8 apart, into the top byte.
    return static_cast<std::uint64_t>(((mask >> 7) * 0x0102040810204080u) >> 56);
  } else {
    return static_cast<std::uint32_t>(((mask >> 7) * 0x10204080u)) >> 28;
  }
}

} // namespace vostrel::VOSTREL_COPY
