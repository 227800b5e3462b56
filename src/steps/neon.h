#pragma once

#include "compress_tables.h"

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

// The NEON step of little-endian AArch64: sixteen bytes in one register,
// which every AArch64 CPU has, and the table lookup (TBL) that compresses
// the digit stream by the tables the x86 shuffles use. The build picks this
// file for the copies whose entry says STEP neon; src/step_scan.h writes
// every scan on what it defines.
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
// byte movemask: each byte keeps its own bit of its eight, and three adds
// of neighbours sum each eight bytes into one, byte 0 lowest. (Gathering
// the nibbles that a narrowing shift leaves took a dozen instructions, and
// the window's bitmaps take eight of these.)
inline Bitmask to_bitmask(Bytes lanes) {
  static constexpr std::uint8_t kBitOfByte[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                  1, 2, 4, 8, 16, 32, 64, 128};
  Bytes sums = vandq_u8(lanes, vld1q_u8(kBitOfByte));
  sums = vpaddq_u8(sums, sums);
  sums = vpaddq_u8(sums, sums);
  sums = vpaddq_u8(sums, sums);
  return vgetq_lane_u16(vreinterpretq_u16_u8(sums), 0);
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

// Writes the bytes of the step at bytes that keep marks, in order, at out:
// a digit as its value, 0 to 9, a line feed as 0xFF; returns the end of
// what it wrote. Each eight bytes are stored whole, so out must have a
// step's bytes of room and eight more.
inline char *compress_digits(const char *bytes, Bitmask keep, char *out) {
  const Bytes text = load(bytes);
  // A line feed's compare is all ones: the OR makes it 0xFF.
  const Bytes values = vorrq_u8(vsubq_u8(text, splat('0')), vceqq_u8(text, splat('\n')));
  const unsigned low = keep & 0xFF;
  const unsigned high = keep >> 8 & 0xFF;
  const auto &table = compress_tables::kCompress;
  const auto &counts = compress_tables::kKeptCounts.of;
  // Each eight by a TBL of its own into an 8-byte register, which gives 0
  // for the table's 0x80, an index past the sixteen bytes; the counts come
  // from a table too, as CNT works in a vector register only.
  auto *target = reinterpret_cast<std::uint8_t *>(out);
  vst1_u8(target, vqtbl1_u8(values, vcreate_u8(table.shuffles[low])));
  target += counts[low];
  vst1_u8(target, vqtbl1_u8(values, vcreate_u8(table.high_shuffles[high])));
  return reinterpret_cast<char *>(target + counts[high]);
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order; returns how many. Out must have room for a step's
// places. Each eight bits' entry in the table is the list of their indexes.
inline std::size_t compress_places(Bitmask found, std::uint16_t base, std::uint16_t *out) {
  const unsigned low = found & 0xFF;
  const unsigned high = found >> 8 & 0xFF;
  const auto &table = compress_tables::kCompress;
  const auto &counts = compress_tables::kKeptCounts.of;
  const uint16x8_t bases = vdupq_n_u16(base);
  vst1q_u16(out, vaddw_u8(bases, vcreate_u8(table.shuffles[low])));
  vst1q_u16(out + counts[low], vaddw_u8(bases, vcreate_u8(table.high_shuffles[high])));
  return std::size_t{counts[low]} + counts[high];
}

// Returns the number that the digit bytes before end spell, count of them
// (the last 16 where there are more), each 0 to 9. The 16 bytes before end
// must be readable. Pairs, then fours, then eights are weighed side by
// side, each by a multiply and a widening add of neighbours, so no step
// waits on the one before as value * 10 + digit would.
inline std::uint64_t digit_bytes_value(const char *end, std::size_t count) {
  const std::size_t kept = count < 16 ? count : 16;
  const Bytes digits = vandq_u8(load(end - 16), vld1q_u8(compress_tables::kLastBytes + kept));
  // Byte 0 is the most significant: (10, 1) per byte pair, (100, 1) per
  // 16-bit pair, (10000, 1) per 32-bit pair, little-endian.
  const uint16x8_t pairs = vpaddlq_u8(vmulq_u8(digits, vreinterpretq_u8_u16(vdupq_n_u16(0x010A))));
  const uint32x4_t fours =
      vpaddlq_u16(vmulq_u16(pairs, vreinterpretq_u16_u32(vdupq_n_u32(0x00010064))));
  const uint64x2_t eights =
      vpaddlq_u32(vmulq_u32(fours, vreinterpretq_u32_u64(vdupq_n_u64(0x0000000100002710))));
  return vgetq_lane_u64(eights, 0) * 100000000u + vgetq_lane_u64(eights, 1);
}

} // namespace vostrel::VOSTREL_COPY::step
