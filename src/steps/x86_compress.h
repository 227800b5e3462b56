#pragma once

#include "compress_tables.h"
#include "x86_digits.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// What the x86 steps that compress bytes by a shuffle (SSE4.1's pshufb,
// AVX2's) share of the digit stream: the shuffle of sixteen bytes by the
// tables, the places of the stop bytes and a line's value, all on 16-byte
// registers.
namespace vostrel::VOSTREL_COPY::step_x86 {

using compress_tables::kCompress;
using compress_tables::kLastBytes;

// Writes the bytes of sixteen that the low 16 bits of keep mark, in order,
// at out, and returns the end of what it wrote: a shuffle of each eight
// by the table, stored whole, so out must have 16 bytes of room and eight
// more.
inline char *compress_sixteen(__m128i sixteen, unsigned keep, char *out) {
  const unsigned low = keep & 0xFF;
  const unsigned high = keep >> 8 & 0xFF;
  const __m128i shuffle = _mm_set_epi64x(static_cast<long long>(kCompress.high_shuffles[high]),
                                         static_cast<long long>(kCompress.shuffles[low]));
  const __m128i packed = _mm_shuffle_epi8(sixteen, shuffle);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
  out += __builtin_popcount(low);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(packed, packed));
  return out + __builtin_popcount(high);
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order, kEighths eight bits of found at a time: each eight bits'
// shuffle from the table is the list of their indexes. Returns how many;
// out must have room for 8 * kEighths places.
template <unsigned kEighths>
inline std::size_t compress_places(std::uint32_t found, std::uint16_t base, std::uint16_t *out) {
  std::size_t count = 0;
  for (unsigned eighth = 0; eighth < kEighths; ++eighth) {
    const unsigned bits = found >> (8 * eighth) & 0xFF;
    const __m128i indexes = _mm_cvtepu8_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kCompress.shuffles + bits)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count),
                     _mm_add_epi16(indexes, _mm_set1_epi16(static_cast<short>(base + 8 * eighth))));
    count += static_cast<std::size_t>(__builtin_popcount(bits));
  }
  return count;
}

// Returns the number that the digit bytes before end spell, count of them
// (the last 16 where there are more), each 0 to 9. The 16 bytes before end
// must be readable.
inline std::uint64_t digit_bytes_value(const char *end, std::size_t count) {
  const std::size_t kept = count < 16 ? count : 16;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLastBytes + kept));
  return sixteen_digits_value(_mm_and_si128(bytes, mask));
}

} // namespace vostrel::VOSTREL_COPY::step_x86
