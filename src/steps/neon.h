#pragma once

#include <arm_neon.h>
#include <cstddef>
#include <cstdint>

// The NEON step of little-endian AArch64: sixteen bytes in one register,
// which every AArch64 CPU has. The build picks this file
// (VOSTREL_STEP_NEON); src/step_scan.h writes every scan on what it defines.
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

// Returns the bits set in both a and b.
inline Bytes both(Bytes a, Bytes b) { return vandq_u8(a, b); }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return vorrq_u8(a, b); }

// Returns all ones in each byte where a and b are equal, zeros elsewhere.
inline Bytes equal_lanes(Bytes a, Bytes b) { return vceqq_u8(a, b); }

// Returns all ones in each byte from '0' to '9', zeros elsewhere.
inline Bytes digit_lanes(Bytes bytes) {
  // Below '0' wraps round to a large unsigned byte.
  return vcltq_u8(vsubq_u8(bytes, splat('0')), splat(10));
}

// NEON has no byte movemask: narrowing each 16-bit pair of lanes by a shift
// of 4 leaves a nibble per byte, byte 0 lowest, and its top bit (4i + 3)
// is the one kept, so that a mask counts one bit per byte.
using Mask = std::uint64_t;
inline constexpr unsigned kMaskBitsPerByte = 4;

// Returns the Mask of the bytes that are all ones in lanes.
inline Mask mask_of(Bytes lanes) {
  const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4);
  return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) & 0x8888888888888888u;
}

// Returns the byte indexes of a step, 0 to 15.
inline Bytes byte_indexes() {
  static constexpr std::uint8_t kIndexes[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                8, 9, 10, 11, 12, 13, 14, 15};
  return vld1q_u8(kIndexes);
}

// Returns all ones in the bytes before index keep, zeros from it on.
inline Bytes lanes_before(std::size_t keep) {
  return vcltq_u8(byte_indexes(), vdupq_n_u8(static_cast<std::uint8_t>(keep)));
}

// Returns all ones in the byte at index keep, zeros elsewhere.
inline Bytes lane_at(std::size_t keep) {
  return vceqq_u8(byte_indexes(), vdupq_n_u8(static_cast<std::uint8_t>(keep)));
}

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
