#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds the bytes that matter to the reader and to the digit walk, many at a
// time: AVX2 or SSE2 where the compiler targets them, plain 64-bit words
// elsewhere. Nothing outside this header depends on which.
namespace vostrel {

inline constexpr std::size_t kSpanSize = 64;

// One bit per byte of a span, byte 0 lowest.
struct SpanMasks {
  std::uint64_t digits;     // '0' to '9'
  std::uint64_t line_feeds; // 0x0A
  std::uint64_t stops;      // 0x0A or 0x00, either of which ends the digit walk
};

namespace byte_scan_detail {

#if defined(__AVX2__)

inline constexpr std::size_t kStep = 32;

// Copies one step of bytes from source to target.
inline void copy_step(char *target, const char *source) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source)));
}

// Sets one step of bytes at target to zero.
inline void clear_step(char *target) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target), _mm256_setzero_si256());
}

// Stores the step's bytes before index keep, a line feed at keep, and zero
// bytes after it, in one store, as the SSE2 step below does.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  const __m256i index =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(keep));
  const __m256i kept =
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source)),
                       _mm256_cmpgt_epi8(limit, index));
  const __m256i feed = _mm256_and_si256(_mm256_cmpeq_epi8(limit, index), _mm256_set1_epi8('\n'));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target), _mm256_or_si256(kept, feed));
}

// Returns the masks of one step of bytes.
inline SpanMasks scan_step(const char *bytes) {
  const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const __m256i shifted = _mm256_add_epi8(chunk, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m256i digits = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)), shifted);
  const __m256i feeds = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n'));
  const __m256i stops = _mm256_or_si256(feeds, _mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(digits)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(feeds)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(stops))};
}

#elif defined(__SSE2__)

inline constexpr std::size_t kStep = 16;

// Copies one step of bytes from source to target.
inline void copy_step(char *target, const char *source) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(target),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
}

// Sets one step of bytes at target to zero.
inline void clear_step(char *target) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(target), _mm_setzero_si128());
}

// Stores the step's bytes before index keep, a line feed at keep, and zero
// bytes after it, in one store: a load of the same 16 bytes soon after can
// then take them straight from the store.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i limit = _mm_set1_epi8(static_cast<char>(keep));
  const __m128i kept = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source)),
                                     _mm_cmpgt_epi8(limit, index));
  const __m128i feed = _mm_and_si128(_mm_cmpeq_epi8(limit, index), _mm_set1_epi8('\n'));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(target), _mm_or_si128(kept, feed));
}

// Returns the masks of one step of bytes.
inline SpanMasks scan_step(const char *bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const __m128i shifted = _mm_add_epi8(chunk, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i feeds = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'));
  const __m128i stops = _mm_or_si128(feeds, _mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(digits)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(feeds)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(stops))};
}

#else

inline constexpr std::size_t kStep = 8;

// Copies one step of bytes from source to target.
inline void copy_step(char *target, const char *source) { std::memcpy(target, source, kStep); }

// Sets one step of bytes at target to zero.
inline void clear_step(char *target) { std::memset(target, 0, kStep); }

// Writes the step's bytes before keep, a line feed at keep, and zero bytes after it.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  for (std::size_t i = 0; i < kStep; ++i) {
    target[i] = i < keep ? source[i] : i == keep ? '\n' : '\0';
  }
}

// Each mask sets the high bit of every matching byte of a word, exactly: no
// carry crosses into the next byte.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kLow7Bits = kEachByte * 0x7F;
inline constexpr std::uint64_t kHighBit = kEachByte * 0x80;

// Returns the high bit of every zero byte of word.
inline std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits);
}

// Returns the high bit of every byte of word from '0' to '9'.
inline std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t low = word & kLow7Bits;
  const std::uint64_t below_colon = kEachByte * (0x80 + '9') - low;
  const std::uint64_t from_zero = low + kEachByte * (0x80 - '0');
  return below_colon & from_zero & ~word & kHighBit;
}

// Returns one bit per byte, byte 0 lowest, from the high bits of the bytes.
inline std::uint64_t gather_high_bits(std::uint64_t high_bits) {
  return ((high_bits >> 7) * 0x0102040810204080u) >> 56;
}

// Returns the masks of one step of bytes.
inline SpanMasks scan_step(const char *bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word); // byte 0 must be the lowest
#endif
  const std::uint64_t feeds = zero_bytes(word ^ (kEachByte * '\n'));
  return {gather_high_bits(digit_bytes(word)), gather_high_bits(feeds),
          gather_high_bits(feeds | zero_bytes(word))};
}

#endif

} // namespace byte_scan_detail

// Returns the masks of the kSpanSize bytes at bytes, all of which must be readable.
inline SpanMasks scan_span(const char *bytes) {
  using byte_scan_detail::kStep;
  SpanMasks span{0, 0, 0};
  for (std::size_t offset = 0; offset < kSpanSize; offset += kStep) {
    const SpanMasks step = byte_scan_detail::scan_step(bytes + offset);
    span.digits |= step.digits << offset;
    span.line_feeds |= step.line_feeds << offset;
    span.stops |= step.stops << offset;
  }
  return span;
}

// Copies the kSpanSize bytes at source to target.
inline void copy_span(char *target, const char *source) {
  for (std::size_t offset = 0; offset < kSpanSize; offset += byte_scan_detail::kStep) {
    byte_scan_detail::copy_step(target + offset, source + offset);
  }
}

// How many bytes copy_line may write: a span and one step.
inline constexpr std::size_t kLineCopySize = kSpanSize + byte_scan_detail::kStep;

// Writes the span at source to target with a line feed at index keep and a
// zero byte after it; keep must be below kSpanSize, and target must have
// room for kLineCopySize bytes.
inline void copy_line(char *target, const char *source, std::size_t keep) {
  using namespace byte_scan_detail;
  copy_span(target, source);
  const std::size_t base = keep - keep % kStep;
  end_line_step(target + base, source + base, keep - base);
  if (keep - base == kStep - 1) {
    clear_step(target + base + kStep);
  }
}

// Returns the index of the lowest set bit; mask must not be 0.
inline std::size_t lowest_bit_index(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask));
}

// Returns how many bits of mask are set.
inline std::size_t count_bits(std::uint64_t mask) {
#if defined(__POPCNT__)
  return static_cast<std::size_t>(__builtin_popcountll(mask));
#else
  // Without the instruction the builtin becomes a library call.
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((mask * 0x0101010101010101u) >> 56);
#endif
}

// Returns the bits of mask below its lowest set bit in limit (all of them when limit is 0).
inline std::uint64_t bits_before(std::uint64_t mask, std::uint64_t limit) {
  return mask & ((limit & (~limit + 1)) - 1);
}

// The character that a UTF-16 code unit outside ASCII stands for: a byte that
// is no digit, line feed, carriage return, zero byte or end-of-file mark, as
// such a unit is none of these, whatever its two bytes look like.
inline constexpr char kOtherCharacter = '\x80';

namespace byte_scan_detail {

template <bool kBigEndian> inline char narrow_unit(const char *source) {
  const unsigned first = static_cast<unsigned char>(source[0]);
  const unsigned second = static_cast<unsigned char>(source[1]);
  const unsigned unit = kBigEndian ? first << 8 | second : second << 8 | first;
  return unit < 0x80 ? static_cast<char>(unit) : kOtherCharacter;
}

#if defined(__SSE2__)

inline constexpr std::size_t kUnitStep = 16;

// Returns the eight code units with ASCII ones kept and all others made
// kOtherCharacter, so that the saturating pack below keeps every value.
template <bool kBigEndian> inline __m128i ascii_or_other(__m128i units) {
  if (kBigEndian) {
    units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
  }
  const __m128i ascii = _mm_cmpeq_epi16(
      _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
  return _mm_or_si128(
      _mm_and_si128(ascii, units),
      _mm_andnot_si128(ascii, _mm_set1_epi16(static_cast<unsigned char>(kOtherCharacter))));
}

// Narrows kUnitStep code units; both loads come before the store.
template <bool kBigEndian> inline void narrow_step(char *target, const char *source) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
  _mm_storeu_si128(
      reinterpret_cast<__m128i *>(target),
      _mm_packus_epi16(ascii_or_other<kBigEndian>(low), ascii_or_other<kBigEndian>(high)));
}

#else

inline constexpr std::size_t kUnitStep = 1;

template <bool kBigEndian> inline void narrow_step(char *target, const char *source) {
  *target = narrow_unit<kBigEndian>(source);
}

#endif

template <bool kBigEndian>
inline void narrow_units(char *target, const char *source, std::size_t units) {
  std::size_t i = 0;
  for (; i + kUnitStep <= units; i += kUnitStep) {
    narrow_step<kBigEndian>(target + i, source + 2 * i);
  }
  for (; i < units; ++i) {
    target[i] = narrow_unit<kBigEndian>(source + 2 * i);
  }
}

} // namespace byte_scan_detail

// Writes one byte per UTF-16 code unit of source to target: an ASCII unit's
// own value, kOtherCharacter for every other unit. target may be source
// itself, as character i is written only after bytes 2i and 2i+1 are read.
inline void narrow_code_units(char *target, const char *source, std::size_t units,
                              bool big_endian) {
  if (big_endian) {
    byte_scan_detail::narrow_units<true>(target, source, units);
  } else {
    byte_scan_detail::narrow_units<false>(target, source, units);
  }
}

} // namespace vostrel
