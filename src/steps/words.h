#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The machine-word step, for CPUs without (or builds without) a vector
// unit: eight bytes, or four on a 32-bit CPU, so that no step needs a 64-bit
// multiply or shift made of several instructions. The build picks this file
// (VOSTREL_STEP_WORDS); src/step_scan.h writes every scan on what it
// defines.
namespace vostrel::VOSTREL_COPY::step {

// The bytes of one step, byte 0 lowest whatever the CPU's byte order.
using Bytes = std::uintptr_t;

// The high bit of each byte: the word tests give it as it is, and it orders
// bytes as well as one bit each would.
using Mask = std::uintptr_t;
inline constexpr unsigned kMaskBitsPerByte = 8;

// How many bytes one step holds.
inline constexpr std::size_t kWidth = sizeof(Bytes);

// Returns word with byte 0 lowest on any CPU; its own inverse.
inline Bytes little_endian(Bytes word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof(Bytes) == 8) {
    return __builtin_bswap64(word);
  } else {
    return __builtin_bswap32(word);
  }
#else
  return word;
#endif
}

// Returns the step at bytes, which need not be aligned.
inline Bytes load(const char *bytes) {
  Bytes word;
  std::memcpy(&word, bytes, sizeof word);
  return little_endian(word);
}

// Writes word at target, which need not be aligned.
inline void store(char *target, Bytes word) {
  const Bytes stored = little_endian(word);
  std::memcpy(target, &stored, sizeof stored);
}

// The lane tests set the high bit of every matching byte exactly: no carry
// crosses into the next byte.
inline constexpr Bytes kEachByte = ~Bytes{0} / 0xFF;
inline constexpr Bytes kLow7Bits = kEachByte * 0x7F;
inline constexpr Bytes kHighBit = kEachByte * 0x80;

// Returns a step of zero bytes.
inline Bytes zero() { return 0; }

// Returns a step with value in every byte.
inline Bytes splat(char value) { return kEachByte * static_cast<unsigned char>(value); }

// Returns the bits set in both a and b.
inline Bytes both(Bytes a, Bytes b) { return a & b; }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return a | b; }

// Returns the high bit of every zero byte of word.
inline Bytes zero_lanes(Bytes word) {
  return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits);
}

// Returns the high bit of every byte where a and b are equal.
inline Bytes equal_lanes(Bytes a, Bytes b) { return zero_lanes(a ^ b); }

// Returns the high bit of every byte of word from '0' to '9'.
inline Bytes digit_lanes(Bytes word) {
  const Bytes low = word & kLow7Bits;
  const Bytes below_colon = kEachByte * (0x80 + '9') - low;
  const Bytes from_zero = low + kEachByte * (0x80 - '0');
  return below_colon & from_zero & ~word & kHighBit;
}

// Returns the Mask of lanes, which the lane tests give as it is.
inline Mask mask_of(Bytes lanes) { return lanes; }

// Returns all ones in the bytes before index keep (below kWidth), zeros from it on.
inline Bytes lanes_before(std::size_t keep) { return (Bytes{1} << (8 * keep)) - 1; }

// Returns all ones in the byte at index keep (below kWidth), zeros elsewhere.
inline Bytes lane_at(std::size_t keep) { return Bytes{0xFF} << (8 * keep); }

// Each 16-bit code unit of a word, as a factor.
inline constexpr Bytes kEachUnit = ~Bytes{0} / 0xFFFF;

// Returns the low bytes of the code units of units (each below 0x100)
// side by side in the low half of the word.
inline Bytes pack_units(Bytes units) {
  units = (units | units >> 8) & (~Bytes{0} / 0xFFFFFFFF) * 0xFFFF;
  if constexpr (sizeof(Bytes) == 8) {
    units = (units | units >> 16) & 0xFFFFFFFF;
  }
  return units;
}

// Returns the code units of units with ASCII ones kept and all others made
// other, each below 0x100.
template <bool kBigEndian> inline Bytes ascii_or_other(Bytes units, char other) {
  if (kBigEndian) {
    units = (units >> 8 & kEachUnit * 0xFF) | (units & kEachUnit * 0xFF) << 8;
  }
  // Bit 15 of a unit is set when any of its bits 7 to 15 is; halved first,
  // no sum reaches the next unit.
  const Bytes wide = ((units & kEachUnit * 0xFF80) >> 1) + kEachUnit * 0x7FC0;
  const Bytes others = (wide >> 15 & kEachUnit) * 0xFF;
  return (units & ~others & kEachUnit * 0xFF) |
         (others & kEachUnit * static_cast<unsigned char>(other));
}

// Returns the code units of low and high (low first), as many as a step has
// bytes, as one byte each: an ASCII unit's own value, other for every other unit.
template <bool kBigEndian> inline Bytes narrow_units(Bytes low, Bytes high, char other) {
  return pack_units(ascii_or_other<kBigEndian>(low, other)) |
         pack_units(ascii_or_other<kBigEndian>(high, other)) << (4 * sizeof(Bytes));
}

} // namespace vostrel::VOSTREL_COPY::step
