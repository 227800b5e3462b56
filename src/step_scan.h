#pragma once

#include "core_copy.h"
#include "piece.h"
#include "step_bits.h"
#include "steps/chosen.h"

#include <cstddef>
#include <cstdint>

// The scans, a step of bytes at a time: the block converter's bitmaps of a
// window, the search for 0x1A, the line moved in front of the next block,
// and the narrowing of UTF-16 code units. A step is 64 bytes with AVX-512
// (32 in a 32-bit program), 32 with AVX2, 16 with SSE2 or NEON, or one
// machine word: src/steps/ has one file per instruction set, and the build
// names the one a compile uses. The scans here, and the code above them,
// use only what step_interface.h lists for every step; the digit stream,
// built only in the copies whose entry says WAY stream, also what it adds.
namespace vostrel::VOSTREL_COPY {

// How many bytes each scan looks at; every scanned step must be readable.
inline constexpr std::size_t kStep = step::kWidth;

// The block converter's bitmaps of one window of characters, a bit per
// character, the first lowest, in a Word of bits.
template <typename Word> struct WindowBits {
  Word line_feeds;
  Word digits;
  Word zeros; // zero bytes
  Word marks; // end-of-file marks
};

// Returns the bitmaps of the window of 8 * sizeof(Word) characters at
// bytes. Unless kExact, the zero bytes and end-of-file marks are left out
// of them and added to odd instead, lanes of them: a part of a block
// rarely holds either, and only then are they made bit by bit.
template <typename Word, bool kExact>
inline WindowBits<Word> window_bits(const char *bytes, step::Lanes &odd) {
  constexpr std::size_t kBytes = 8 * sizeof(Word);
  static_assert(kBytes <= kWindowBytes && kBytes % kStep == 0);
  static_assert(8 * sizeof(step::Bitmask) >= kStep, "to_bitmask gives a bit per byte of a step");
  WindowBits<Word> bits{0, 0, 0, 0};
  for (std::size_t i = 0; i < kBytes; i += kStep) {
    const step::Bytes b = step::load(bytes + i);
    bits.line_feeds |= static_cast<Word>(step::to_bitmask(step::equal_lanes(b, step::splat('\n'))))
                       << i;
    bits.digits |= static_cast<Word>(step::to_bitmask(step::digit_lanes(b))) << i;
    const step::Lanes zeros = step::equal_lanes(b, step::zero());
    const step::Lanes marks = step::equal_lanes(b, step::splat(kEndOfFileMark));
    if constexpr (kExact) {
      bits.zeros |= static_cast<Word>(step::to_bitmask(zeros)) << i;
      bits.marks |= static_cast<Word>(step::to_bitmask(marks)) << i;
    } else {
      odd = step::either(odd, step::either(zeros, marks));
    }
  }
  return bits;
}

// Copies the step at source to target.
inline void copy_step(char *target, const char *source) { step::store(target, step::load(source)); }

// Returns the first byte equal to value among the size bytes at bytes, or
// nullptr: memchr, a step at a time. The C runtime's own memchr is not
// always vectorised (wine's msvcrt.dll is a byte loop).
inline const char *find_byte(const char *bytes, std::size_t size, char value) {
  const step::Bytes wanted = step::splat(value);
  std::size_t i = 0;
  for (; i + kStep <= size; i += kStep) {
    const step::Lanes matches = step::equal_lanes(step::load(bytes + i), wanted);
    if (step::any(matches)) {
      return bytes + i + step::first_lane(matches);
    }
  }
  for (; i < size; ++i) {
    if (bytes[i] == value) {
      return bytes + i;
    }
  }
  return nullptr;
}

// The character that a UTF-16 code unit outside ASCII stands for: a byte that
// is no digit, line feed, carriage return, zero byte or end-of-file mark, as
// such a unit is none of these, whatever its two bytes look like.
inline constexpr char kOtherCharacter = '\x80';

namespace step_detail {

// Returns the character of the code unit at source.
template <bool kBigEndian> inline char narrow_unit(const char *source) {
  const unsigned first = static_cast<unsigned char>(source[0]);
  const unsigned second = static_cast<unsigned char>(source[1]);
  const unsigned unit = kBigEndian ? first << 8 | second : second << 8 | first;
  return unit < 0x80 ? static_cast<char>(unit) : kOtherCharacter;
}

// A step of units at a time: both loads come before the store, so target
// may be source itself.
template <bool kBigEndian>
inline void narrow_units(char *target, const char *source, std::size_t units) {
  std::size_t i = 0;
  for (; i + kStep <= units; i += kStep) {
    const step::Bytes low = step::load(source + 2 * i);
    const step::Bytes high = step::load(source + 2 * i + kStep);
    step::store(target + i, step::narrow_units<kBigEndian>(low, high, kOtherCharacter));
  }
  for (; i < units; ++i) {
    target[i] = narrow_unit<kBigEndian>(source + 2 * i);
  }
}

} // namespace step_detail

// Writes one byte per UTF-16 code unit of source to target: an ASCII unit's
// own value, kOtherCharacter for every other unit. target may be source
// itself, as character i is written only after bytes 2i and 2i+1 are read.
inline void narrow_code_units(char *target, const char *source, std::size_t units,
                              bool big_endian) {
  if (big_endian) {
    step_detail::narrow_units<true>(target, source, units);
  } else {
    step_detail::narrow_units<false>(target, source, units);
  }
}

} // namespace vostrel::VOSTREL_COPY
