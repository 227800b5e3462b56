#pragma once

#include <cstdint>
#include <immintrin.h>

// What the x86 steps with SSSE3 and SSE4.1 (AVX2, AVX-512) share: the value
// of sixteen digit bytes in one register.
namespace vostrel::VOSTREL_COPY::step_x86 {

// Returns the number that the sixteen bytes of digits spell, each 0 to 9,
// byte 0 the most significant. Pairs, then fours, then eights are weighed
// side by side by multiply-adds, so no step waits on the one before as
// value * 10 + digit would.
inline std::uint64_t sixteen_digits_value(__m128i digits) {
  // Byte pairs (10, 1), then 16-bit pairs (100, 1), then (10000, 1).
  const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
  return std::uint64_t{high} * 100000000u + low;
}

} // namespace vostrel::VOSTREL_COPY::step_x86
