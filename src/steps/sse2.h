#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

// The SSE2 step: sixteen bytes in one register. The build picks this file
// (VOSTREL_STEP_SSE2); src/step_scan.h writes every scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

// The bytes of one step, in a register.
using Bytes = __m128i;

// One bit per byte of a step, byte 0 lowest: what movemask gives.
using Mask = std::uint32_t;
inline constexpr unsigned kMaskBitsPerByte = 1;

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

// Returns the bits set in both a and b.
inline Bytes both(Bytes a, Bytes b) { return _mm_and_si128(a, b); }

// Returns the bits set in a or b.
inline Bytes either(Bytes a, Bytes b) { return _mm_or_si128(a, b); }

// Returns all ones in each byte where a and b are equal, zeros elsewhere.
inline Bytes equal_lanes(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }

// Returns all ones in each byte from '0' to '9', zeros elsewhere.
inline Bytes digit_lanes(Bytes bytes) {
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const Bytes shifted = _mm_add_epi8(bytes, splat(static_cast<char>(0x80 - '0')));
  return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + 10)));
}

// Returns the Mask of the bytes that are all ones in lanes.
inline Mask mask_of(Bytes lanes) { return static_cast<Mask>(_mm_movemask_epi8(lanes)); }

// Returns the byte indexes of a step, 0 to 15.
inline Bytes byte_indexes() {
  return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Returns all ones in the bytes before index keep, zeros from it on.
inline Bytes lanes_before(std::size_t keep) {
  return _mm_cmplt_epi8(byte_indexes(), _mm_set1_epi8(static_cast<char>(keep)));
}

// Returns all ones in the byte at index keep, zeros elsewhere.
inline Bytes lane_at(std::size_t keep) {
  return _mm_cmpeq_epi8(byte_indexes(), _mm_set1_epi8(static_cast<char>(keep)));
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
