#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

// What the 16-byte SSE steps (sse2.h, sse41.h) share: a step in one
// register, its compares, masks and UTF-16 narrowing, all SSE2.
namespace vostrel::VOSTREL_COPY::step {

// The bytes of one step, in a register.
using Bytes = __m128i;

// How many bytes one step holds.
inline constexpr std::size_t kWidth = 16;

// Returns the step at bytes, which need not be aligned.
inline Bytes load(const char *bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// Writes bytes at target, which need not be aligned.
inline void store(char *target, Bytes bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(target), bytes);
}

// Returns a step of zero bytes.
inline Bytes zero() { return _mm_setzero_si128(); }

// Returns a step with value in every byte.
inline Bytes splat(char value) { return _mm_set1_epi8(value); }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return _mm_or_si128(a, b); }

// What a test of each byte gives: the bytes themselves, marked.
using Lanes = Bytes;

// Returns lanes with no byte marked.
inline Lanes no_lanes() { return zero(); }

// Returns all ones in each byte where a and b are equal, zeros elsewhere.
inline Bytes equal_lanes(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }

// Returns all ones in each byte from '0' to '9', zeros elsewhere.
inline Bytes digit_lanes(Bytes bytes) {
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const Bytes shifted = _mm_add_epi8(bytes, splat(static_cast<char>(0x80 - '0')));
  return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + 10)));
}

// A bit for each byte of a step, byte 0 lowest, in the low 16 bits: what
// movemask gives.
using Bitmask = std::uint32_t;

// Returns the Bitmask of the bytes that are all ones in lanes.
inline Bitmask to_bitmask(Bytes lanes) { return static_cast<Bitmask>(_mm_movemask_epi8(lanes)); }

// Returns whether any byte of lanes is all ones.
inline bool any(Bytes lanes) { return _mm_movemask_epi8(lanes) != 0; }

// Returns the index of the first byte of lanes that is all ones; there must be one.
inline std::size_t first_lane(Bytes lanes) {
  return static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(lanes))));
}

// Returns the sixteen UTF-16 code units of low and high (low first) as one
// byte each: an ASCII unit's own value, other for every other unit.
template <bool kBigEndian> inline Bytes narrow_units(Bytes low, Bytes high, char other) {
  const auto ascii_or_other = [other](__m128i units) {
    if (kBigEndian) {
      units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    }
    const __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    // other, a byte of 0x80 or more, survives the saturating pack below.
    return _mm_or_si128(_mm_and_si128(ascii, units),
                        _mm_andnot_si128(ascii, _mm_set1_epi16(static_cast<unsigned char>(other))));
  };
  return _mm_packus_epi16(ascii_or_other(low), ascii_or_other(high));
}

} // namespace vostrel::VOSTREL_COPY::step
