#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

// The NEON step of little-endian AArch64: sixteen bytes in one register,
// which every AArch64 CPU has. The build picks this file
// for the copies whose entry says STEP neon; src/step_scan.h writes every
// scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

// How many bytes one step holds, and the register that holds them.
inline constexpr std::size_t kWidth = 16;
using Bytes = uint8x16_t;

// Returns the step at bytes, which need not be aligned.
inline Bytes load(const char *bytes) {
  return vld1q_u8(reinterpret_cast<const std::uint8_t *>(bytes));
}

// Writes bytes at target, which need not be aligned.
inline void store(char *target, Bytes bytes) {
  vst1q_u8(reinterpret_cast<std::uint8_t *>(target), bytes);
}

// Returns a step of zero bytes.
inline Bytes zero() { return vdupq_n_u8(0); }

// Returns a step with value in every byte.
inline Bytes splat(char value) { return vdupq_n_u8(static_cast<std::uint8_t>(value)); }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return vorrq_u8(a, b); }

// What a test of each byte gives: the bytes themselves, marked.
using Lanes = Bytes;

// Returns lanes with no byte marked.
inline Lanes no_lanes() { return zero(); }

// Returns all ones in each byte where a and b are equal, zeros elsewhere.
inline Bytes equal_lanes(Bytes a, Bytes b) { return vceqq_u8(a, b); }

// Returns all ones in each byte from '0' to '9', zeros elsewhere.
inline Bytes digit_lanes(Bytes bytes) {
  // Below '0' wraps round to a large unsigned byte.
  return vcltq_u8(vsubq_u8(bytes, splat('0')), splat(10));
}

// A bit for each byte of a step, byte 0 lowest, in the low 16 bits.
using Bitmask = std::uint64_t;

// Returns the Bitmask of the bytes that are all ones in lanes. NEON has no
// byte movemask: narrowing each 16-bit pair of lanes by a shift of 4 leaves
// a nibble per byte, byte 0 lowest, whose top bits are then gathered.
inline Bitmask to_bitmask(Bytes lanes) {
  const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4);
  std::uint64_t bits = (vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) >> 3) & 0x1111111111111111u;
  bits = (bits | bits >> 3) & 0x0303030303030303u;
  bits = (bits | bits >> 6) & 0x000F000F000F000Fu;
  bits = (bits | bits >> 12) & 0x000000FF000000FFu;
  return static_cast<Bitmask>((bits | bits >> 24) & 0xFFFFu);
}

// Returns whether any byte of lanes is all ones.
inline bool any(Bytes lanes) { return vmaxvq_u8(lanes) != 0; }

// Returns the index of the first byte of lanes that is all ones; there must
// be one: its nibble's, with no need to gather the bits.
inline std::size_t first_lane(Bytes lanes) {
  const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4);
  return static_cast<std::size_t>(__builtin_ctzll(vget_lane_u64(vreinterpret_u64_u8(nibbles), 0))) /
         4;
}

// Whether set bits are counted by an instruction: CNT, which every
// AArch64 CPU has.
inline constexpr bool kCountsByInstruction = true;

// Returns the sixteen UTF-16 code units of low and high (low first) as one
// byte each: an ASCII unit's own value, other for every other unit.
template <bool kBigEndian> inline Bytes narrow_units(Bytes low, Bytes high, char other) {
  // vuzp splits the 32 bytes into the even ones and the odd ones: the low
  // and high bytes of the units in little-endian order, the other way round
  // in big-endian order.
  const uint8x16x2_t split = vuzpq_u8(low, high);
  const Bytes low_bytes = kBigEndian ? split.val[1] : split.val[0];
  const Bytes high_bytes = kBigEndian ? split.val[0] : split.val[1];
  // ASCII: a zero high byte and a low byte below 0x80.
  const Bytes ascii = vandq_u8(vceqq_u8(high_bytes, zero()), vcltq_u8(low_bytes, splat('\x80')));
  return vbslq_u8(ascii, low_bytes, splat(other));
}

} // namespace vostrel::VOSTREL_COPY::step
