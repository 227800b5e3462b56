#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The machine-word step, for CPUs without (or builds without) a vector
// unit: eight bytes, or four on a 32-bit CPU, so that no step needs a 64-bit
// multiply or shift made of several instructions. The build picks this file
// for the copies whose entry says STEP words; src/step_scan.h writes every
// scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

// The bytes of one step, byte 0 lowest whatever the CPU's byte order.
using Bytes = std::uintptr_t;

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

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return a | b; }

// Returns the high bit of every zero byte of word.
inline Bytes zero_lanes(Bytes word) {
  return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits);
}

// What a test of each byte gives: the bytes themselves, marked.
using Lanes = Bytes;

// Returns lanes with no byte marked.
inline Lanes no_lanes() { return zero(); }

// Returns the high bit of every byte where a and b are equal.
inline Bytes equal_lanes(Bytes a, Bytes b) { return zero_lanes(a ^ b); }

// Returns the high bit of every byte of word from '0' to '9'.
inline Bytes digit_lanes(Bytes word) {
  const Bytes low = word & kLow7Bits;
  const Bytes below_colon = kEachByte * (0x80 + '9') - low;
  const Bytes from_zero = low + kEachByte * (0x80 - '0');
  return below_colon & from_zero & ~word & kHighBit;
}

// A bit for each byte of a step, byte 0 lowest, in the low 4 or 8 bits.
using Bitmask = std::uintptr_t;

// Returns the Bitmask of lanes, whose tests set each matching byte's high
// bit: a multiply gathers those bits, each 8 apart, into the top byte.
inline Bitmask to_bitmask(Bytes lanes) {
  if constexpr (sizeof(Bytes) == 8) {
    return static_cast<Bitmask>(((lanes >> 7) * 0x0102040810204080u) >> 56);
  } else {
    return static_cast<Bitmask>(static_cast<std::uint32_t>((lanes >> 7) * 0x10204080u) >> 28);
  }
}

// Returns whether any byte of lanes is marked.
inline bool any(Bytes lanes) { return lanes != 0; }

// Returns the index of the first marked byte of lanes; there must be one.
inline std::size_t first_lane(Bytes lanes) {
  if constexpr (sizeof(Bytes) == 8) {
    return static_cast<std::size_t>(__builtin_ctzll(lanes)) / 8;
  } else {
    return static_cast<std::size_t>(__builtin_ctz(lanes)) / 8;
  }
}

// Whether set bits are counted by an instruction: where the target has
// one for every CPU (IBM Z's POPCNT).
#if defined(__s390x__)
inline constexpr bool kCountsByInstruction = true;
#else
inline constexpr bool kCountsByInstruction = false;
#endif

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
