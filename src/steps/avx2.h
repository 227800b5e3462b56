#pragma once

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "x86_compress.h"
#include "x86_digits.h"

// The AVX2 step: thirty-two bytes in one register. The build picks this
// file for the copies whose entry says STEP avx2; src/step_scan.h writes
// every scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

// The bytes of one step, in a register.
using Bytes = __m256i;

// How many bytes one step holds.
inline constexpr std::size_t kWidth = 32;

// Returns a step with value in every byte.
inline Bytes splat(char value) { return _mm256_set1_epi8(value); }

// Returns a step of zero bytes.
inline Bytes zero() { return _mm256_setzero_si256(); }

// Returns the step at bytes, which need not be aligned.
inline Bytes load(const char *bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

// Writes bytes at target, which need not be aligned.
inline void store(char *target, Bytes bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target), bytes);
}

// What a test of each byte gives: the bytes themselves, marked.
using Lanes = Bytes;

// Returns lanes with no byte marked.
inline Lanes no_lanes() { return zero(); }

// Returns all ones in each byte where a and b are equal, zeros elsewhere.
inline Bytes equal_lanes(Bytes a, Bytes b) { return _mm256_cmpeq_epi8(a, b); }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return _mm256_or_si256(a, b); }

// Returns all ones in each byte from '0' to '9', zeros elsewhere.
inline Bytes digit_lanes(Bytes bytes) {
  // Shifted so that '0' to '9' become the ten smallest signed bytes; AVX2
  // compares only for greater.
  const Bytes shifted = _mm256_add_epi8(bytes, splat(static_cast<char>(0x80 - '0')));
  return _mm256_cmpgt_epi8(splat(static_cast<char>(0x80 + 10)), shifted);
}

// A bit for each byte of a step, byte 0 lowest: what movemask gives.
using Bitmask = std::uint32_t;

// Returns the Bitmask of the bytes that are all ones in lanes.
inline Bitmask to_bitmask(Bytes lanes) { return static_cast<Bitmask>(_mm256_movemask_epi8(lanes)); }

// Returns whether any byte of lanes is all ones.
inline bool any(Bytes lanes) { return _mm256_movemask_epi8(lanes) != 0; }

// Returns the index of the first byte of lanes that is all ones; there must be one.
inline std::size_t first_lane(Bytes lanes) {
  return static_cast<std::size_t>(
      __builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(lanes))));
}

// Whether set bits are counted by an instruction: POPCNT, which the copy
// is built for.
inline constexpr bool kCountsByInstruction = true;

// Writes the bytes of the step at bytes that keep marks, in order, at out:
// a digit as its value, 0 to 9, a line feed as 0xFF; returns the end of
// what it wrote. Each eight bytes are stored whole, so out must have a
// step's bytes of room and eight more.
inline char *compress_digits(const char *bytes, Bitmask keep, char *out) {
  const Bytes text = load(bytes);
  // A line feed's compare is all ones: the OR makes it 0xFF.
  const Bytes values =
      _mm256_or_si256(_mm256_sub_epi8(text, splat('0')), equal_lanes(text, splat('\n')));
  out = step_x86::compress_sixteen(_mm256_castsi256_si128(values), keep & 0xFFFF, out);
  return step_x86::compress_sixteen(_mm256_extracti128_si256(values, 1), keep >> 16, out);
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order; returns how many. Out must have room for a step's places.
inline std::size_t compress_places(Bitmask found, std::uint16_t base, std::uint16_t *out) {
  return step_x86::compress_places<4>(found, base, out);
}

using step_x86::digit_bytes_value;

// Returns the thirty-two UTF-16 code units of low and high (low first) as
// one byte each: an ASCII unit's own value, other for every other unit.
template <bool kBigEndian> inline Bytes narrow_units(Bytes low, Bytes high, char other) {
  const __m256i others = _mm256_set1_epi16(static_cast<unsigned char>(other));
  const __m256i high_bits = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const auto ascii_or_other = [&](__m256i units) {
    if (kBigEndian) {
      units = _mm256_or_si256(_mm256_slli_epi16(units, 8), _mm256_srli_epi16(units, 8));
    }
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(units, high_bits), zero());
    return _mm256_blendv_epi8(others, units, ascii);
  };
  // The pack works within each 16-byte half; the permute puts the four
  // packed quarters back in the order of the units.
  const __m256i packed = _mm256_packus_epi16(ascii_or_other(low), ascii_or_other(high));
  return _mm256_permute4x64_epi64(packed, 0xD8);
}

} // namespace vostrel::VOSTREL_COPY::step
