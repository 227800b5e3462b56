#pragma once

#include "x86_digits.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// The AVX-512 step (F, BW, VL and VBMI2): a whole window of characters in
// one register, 64 bytes in a 64-bit program and 32 in a 32-bit one, whose
// windows are 32 characters: there a 64-bit mask takes two registers and
// two instructions for every use. Compares give a mask register, a bit per
// byte, with no movemask. The build picks this file for the copies whose
// entry says STEP avx512; src/step_scan.h writes every scan on what it
// defines.
namespace vostrel::VOSTREL_COPY::step {

#if defined(__x86_64__)
// The bytes of one step, in a register.
using Bytes = __m512i;
// A bit for each byte of a step, byte 0 lowest: a compare's mask.
using Bitmask = std::uint64_t;
using Lanes = __mmask64;
#define VOSTREL_AVX512(name) _mm512_##name
// Returns the step at bytes, which need not be aligned.
inline Bytes load(const char *bytes) { return _mm512_loadu_si512(bytes); }
// Writes bytes at target, which need not be aligned.
inline void store(char *target, Bytes bytes) { _mm512_storeu_si512(target, bytes); }
// Returns a step of zero bytes.
inline Bytes zero() { return _mm512_setzero_si512(); }
#else
using Bytes = __m256i;
using Bitmask = std::uint32_t;
using Lanes = __mmask32;
#define VOSTREL_AVX512(name) _mm256_##name
inline Bytes load(const char *bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}
inline void store(char *target, Bytes bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target), bytes);
}
inline Bytes zero() { return _mm256_setzero_si256(); }
#endif

// How many bytes one step holds.
inline constexpr std::size_t kWidth = sizeof(Bytes);

// Returns a step with value in every byte.
inline Bytes splat(char value) { return VOSTREL_AVX512(set1_epi8)(value); }

// Returns lanes with no byte marked.
inline Lanes no_lanes() { return 0; }

// Returns the lanes where a and b are equal.
inline Lanes equal_lanes(Bytes a, Bytes b) { return VOSTREL_AVX512(cmpeq_epi8_mask)(a, b); }

// Returns the lanes marked in a or b.
inline Lanes either(Lanes a, Lanes b) { return a | b; }

// Returns the lanes of the bytes from '0' to '9'.
inline Lanes digit_lanes(Bytes bytes) {
  // Below '0' wraps round to a large unsigned byte.
  return VOSTREL_AVX512(cmplt_epu8_mask)(VOSTREL_AVX512(sub_epi8)(bytes, splat('0')), splat(10));
}

// Returns the Bitmask of lanes: the mask itself.
inline Bitmask to_bitmask(Lanes lanes) { return lanes; }

// Returns whether any byte of lanes is marked.
inline bool any(Lanes lanes) { return lanes != 0; }

// Returns the index of the first marked byte of lanes; there must be one.
inline std::size_t first_lane(Lanes lanes) {
  if constexpr (sizeof lanes > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_ctzll(lanes));
  } else {
    return static_cast<std::size_t>(__builtin_ctz(lanes));
  }
}

// Whether set bits are counted by an instruction: POPCNT, which the copy
// is built for.
inline constexpr bool kCountsByInstruction = true;

// Writes the bytes of the step at bytes that keep marks, in order, at out:
// a digit as its value, 0 to 9, a line feed as 0xFF; returns the end of
// what it wrote. The whole register is stored, so out must have a step's
// bytes of room.
inline char *compress_digits(const char *bytes, Bitmask keep, char *out) {
  const Bytes text = load(bytes);
  const Bytes values = VOSTREL_AVX512(mask_mov_epi8)(VOSTREL_AVX512(sub_epi8)(text, splat('0')),
                                                     equal_lanes(text, splat('\n')), splat('\xFF'));
  store(out, VOSTREL_AVX512(maskz_compress_epi8)(keep, values));
  if constexpr (sizeof keep > sizeof(unsigned)) {
    return out + __builtin_popcountll(keep);
  } else {
    return out + __builtin_popcount(keep);
  }
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order: the index bytes compressed as the digits are, then
// widened. Returns how many; out must have room for a step's places.
inline std::size_t compress_places(Bitmask found, std::uint16_t base, std::uint16_t *out) {
#if defined(__x86_64__)
  const __m512i indexes = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i packed = _mm512_maskz_compress_epi8(found, indexes);
  const __m512i bases = _mm512_set1_epi16(static_cast<short>(base));
  _mm512_storeu_si512(
      out, _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(packed)), bases));
  _mm512_storeu_si512(
      out + 32,
      _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(packed, 1)), bases));
  return static_cast<std::size_t>(__builtin_popcountll(found));
#else
  const __m256i indexes =
      _mm256_set_epi8(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                      12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i packed = _mm256_maskz_compress_epi8(found, indexes);
  const __m256i bases = _mm256_set1_epi16(static_cast<short>(base));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i *>(out),
      _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(packed)), bases));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i *>(out + 16),
      _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(packed, 1)), bases));
  return static_cast<std::size_t>(__builtin_popcount(found));
#endif
}

// Returns the number that the digit bytes before end spell, count of them
// (the last 16 where there are more), each 0 to 9. The 16 bytes before end
// must be readable.
inline std::uint64_t digit_bytes_value(const char *end, std::size_t count) {
  const unsigned shift = 16 - static_cast<unsigned>(count < 16 ? count : 16);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
  return step_x86::sixteen_digits_value(
      _mm_maskz_mov_epi8(static_cast<__mmask16>(0xFFFFu << shift), bytes));
}

// Returns the UTF-16 code units of low and high (low first), as many as a
// step has bytes, as one byte each: an ASCII unit's own value, other for
// every other unit.
template <bool kBigEndian> inline Bytes narrow_units(Bytes low, Bytes high, char other) {
  const auto ascii_or_other = [other](Bytes units) {
    if (kBigEndian) {
      units = VOSTREL_AVX512(slli_epi16)(units, 8) | VOSTREL_AVX512(srli_epi16)(units, 8);
    }
    const auto others = VOSTREL_AVX512(test_epi16_mask)(
        units, VOSTREL_AVX512(set1_epi16)(static_cast<short>(0xFF80)));
    return VOSTREL_AVX512(mask_mov_epi16)(
        units, others, VOSTREL_AVX512(set1_epi16)(static_cast<unsigned char>(other)));
  };
#if defined(__x86_64__)
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(ascii_or_other(low))),
                            _mm512_cvtepi16_epi8(ascii_or_other(high)), 1);
#else
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtepi16_epi8(ascii_or_other(low))),
                                 _mm256_cvtepi16_epi8(ascii_or_other(high)), 1);
#endif
}

#undef VOSTREL_AVX512

} // namespace vostrel::VOSTREL_COPY::step
