#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds the bytes that matter to the reader and to the digit walk, a step of
// bytes at a time: 32 with AVX2, 16 with SSE2, or one machine word (8 bytes,
// or 4 on a 32-bit CPU) elsewhere. Nothing outside this header depends on
// which; the callers stop at the first step that holds what they look for,
// so a short line costs one step.
namespace vostrel {

namespace byte_scan_detail {

#if defined(__SSE2__)
// One bit per byte of a step, byte 0 lowest: what movemask gives.
using Mask = std::uint32_t;
inline constexpr unsigned kMaskBitsPerByte = 1;
#else
// The high bit of each byte of a word: the word tests give it as it is, and
// it orders bytes as well as one bit each would.
using Mask = std::uintptr_t;
inline constexpr unsigned kMaskBitsPerByte = 8;
#endif

} // namespace byte_scan_detail

// A bit for each matching byte of a step, lower bytes in lower bits.
using StepMask = byte_scan_detail::Mask;

// The digit walk's masks of one step.
struct DigitMasks {
  StepMask digits; // '0' to '9'
  StepMask stops;  // 0x0A or 0x00, either of which ends the walk
};

namespace byte_scan_detail {

#if defined(__AVX2__)

inline constexpr std::size_t kStep = 32;

inline __m256i load(const char *bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

inline void store(char *target, __m256i bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(target), bytes);
}

inline StepMask mask_of(__m256i matches) {
  return static_cast<StepMask>(_mm256_movemask_epi8(matches));
}

inline void copy_step(char *target, const char *source) { store(target, load(source)); }

inline void clear_step(char *target) { store(target, _mm256_setzero_si256()); }

// Stores the step's bytes before index keep, a line feed at keep, and zero
// bytes after it, in one store: a load of the same bytes soon after can then
// take them straight from the store.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  const __m256i index =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(keep));
  const __m256i kept = _mm256_and_si256(load(source), _mm256_cmpgt_epi8(limit, index));
  const __m256i feed = _mm256_and_si256(_mm256_cmpeq_epi8(limit, index), _mm256_set1_epi8('\n'));
  store(target, _mm256_or_si256(kept, feed));
}

inline StepMask bytes_equal(const char *bytes, char value) {
  return mask_of(_mm256_cmpeq_epi8(load(bytes), _mm256_set1_epi8(value)));
}

inline DigitMasks digit_masks(const char *bytes) {
  const __m256i chunk = load(bytes);
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const __m256i shifted = _mm256_add_epi8(chunk, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m256i digits = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)), shifted);
  const __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n')),
                                        _mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()));
  return {mask_of(digits), mask_of(stops)};
}

#elif defined(__SSE2__)

inline constexpr std::size_t kStep = 16;

inline __m128i load(const char *bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

inline void store(char *target, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(target), bytes);
}

inline StepMask mask_of(__m128i matches) {
  return static_cast<StepMask>(_mm_movemask_epi8(matches));
}

inline void copy_step(char *target, const char *source) { store(target, load(source)); }

inline void clear_step(char *target) { store(target, _mm_setzero_si128()); }

// As the AVX2 step above: one store for the kept bytes, the feed and zeros.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i limit = _mm_set1_epi8(static_cast<char>(keep));
  const __m128i kept = _mm_and_si128(load(source), _mm_cmpgt_epi8(limit, index));
  const __m128i feed = _mm_and_si128(_mm_cmpeq_epi8(limit, index), _mm_set1_epi8('\n'));
  store(target, _mm_or_si128(kept, feed));
}

inline StepMask bytes_equal(const char *bytes, char value) {
  return mask_of(_mm_cmpeq_epi8(load(bytes), _mm_set1_epi8(value)));
}

inline DigitMasks digit_masks(const char *bytes) {
  const __m128i chunk = load(bytes);
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const __m128i shifted = _mm_add_epi8(chunk, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')),
                                     _mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
  return {mask_of(digits), mask_of(stops)};
}

#else

// A machine word: on a 32-bit CPU four bytes, so that no step needs a
// 64-bit multiply or shift made of several instructions.
using Word = std::uintptr_t;
inline constexpr std::size_t kStep = sizeof(Word);

// Returns word with byte 0 lowest, whatever the CPU's byte order; its own inverse.
inline Word little_endian(Word word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof(Word) == 8) {
    return __builtin_bswap64(word);
  } else {
    return __builtin_bswap32(word);
  }
#else
  return word;
#endif
}

inline Word load(const char *bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return little_endian(word);
}

inline void copy_step(char *target, const char *source) { std::memcpy(target, source, kStep); }

inline void clear_step(char *target) { std::memset(target, 0, kStep); }

// Writes the step's bytes before keep, a line feed at keep, and zero bytes
// after it, as one word.
inline void end_line_step(char *target, const char *source, std::size_t keep) {
  const Word kept = (Word{1} << (8 * keep)) - 1;
  const Word line = (load(source) & kept) | Word{'\n'} << (8 * keep);
  const Word stored = little_endian(line);
  std::memcpy(target, &stored, sizeof stored);
}

// Each mask sets the high bit of every matching byte of a word, exactly: no
// carry crosses into the next byte.
inline constexpr Word kEachByte = ~Word{0} / 0xFF;
inline constexpr Word kLow7Bits = kEachByte * 0x7F;
inline constexpr Word kHighBit = kEachByte * 0x80;

// Returns the high bit of every zero byte of word.
inline Word zero_bytes(Word word) { return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits); }

// Returns the high bit of every byte of word from '0' to '9'.
inline Word digit_bytes(Word word) {
  const Word low = word & kLow7Bits;
  const Word below_colon = kEachByte * (0x80 + '9') - low;
  const Word from_zero = low + kEachByte * (0x80 - '0');
  return below_colon & from_zero & ~word & kHighBit;
}

inline StepMask bytes_equal(const char *bytes, char value) {
  return zero_bytes(load(bytes) ^ kEachByte * static_cast<unsigned char>(value));
}

inline DigitMasks digit_masks(const char *bytes) {
  const Word word = load(bytes);
  return {digit_bytes(word), zero_bytes(word ^ kEachByte * '\n') | zero_bytes(word)};
}

#endif

} // namespace byte_scan_detail

// How many bytes each scan looks at; every scanned step must be readable.
inline constexpr std::size_t kStep = byte_scan_detail::kStep;

// Returns the line feeds of the step at bytes.
inline StepMask line_feeds_in_step(const char *bytes) {
  return byte_scan_detail::bytes_equal(bytes, '\n');
}

// Returns the digits and stops of the step at bytes.
inline DigitMasks digit_masks_in_step(const char *bytes) {
  return byte_scan_detail::digit_masks(bytes);
}

// Copies the step at source to target.
inline void copy_step(char *target, const char *source) {
  byte_scan_detail::copy_step(target, source);
}

// How many bytes end_line may write: two steps.
inline constexpr std::size_t kLineEndSize = 2 * kStep;

// Writes the bytes of the step at source before index keep to target, then a
// line feed and a zero byte; keep must be below kStep, and target must have
// room for kLineEndSize bytes.
inline void end_line(char *target, const char *source, std::size_t keep) {
  byte_scan_detail::end_line_step(target, source, keep);
  if (keep == kStep - 1) {
    byte_scan_detail::clear_step(target + kStep);
  }
}

// Returns the index in its step of the byte of mask's lowest bit; mask must not be 0.
inline std::size_t lowest_bit_index(StepMask mask) {
  if constexpr (sizeof mask > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_ctzll(mask)) / byte_scan_detail::kMaskBitsPerByte;
  } else {
    return static_cast<std::size_t>(__builtin_ctz(mask)) / byte_scan_detail::kMaskBitsPerByte;
  }
}

// Returns the first byte equal to value among the size bytes at bytes, or
// nullptr: memchr, a step at a time. The C runtime's own memchr is not
// always vectorised (wine's msvcrt.dll is a byte loop).
inline const char *find_byte(const char *bytes, std::size_t size, char value) {
  std::size_t i = 0;
  for (; i + kStep <= size; i += kStep) {
    if (const StepMask matches = byte_scan_detail::bytes_equal(bytes + i, value)) {
      return bytes + i + lowest_bit_index(matches);
    }
  }
  for (; i < size; ++i) {
    if (bytes[i] == value) {
      return bytes + i;
    }
  }
  return nullptr;
}

// Returns how many bytes mask marks.
inline std::size_t count_bits(StepMask mask) {
#if defined(__POPCNT__)
  if constexpr (sizeof mask > sizeof(unsigned)) {
    return static_cast<std::size_t>(__builtin_popcountll(mask));
  } else {
    return static_cast<std::size_t>(__builtin_popcount(mask));
  }
#else
  // Without the instruction the builtin becomes a library call.
  constexpr StepMask kOnes = ~StepMask{0};
  mask -= (mask >> 1) & (kOnes / 3);
  mask = (mask & (kOnes / 5)) + ((mask >> 2) & (kOnes / 5));
  mask = (mask + (mask >> 4)) & (kOnes / 17);
  return static_cast<std::size_t>((mask * (kOnes / 255)) >> (8 * sizeof mask - 8));
#endif
}

// Returns the bits of mask below its lowest set bit in limit (all of them when limit is 0).
inline StepMask bits_before(StepMask mask, StepMask limit) {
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
