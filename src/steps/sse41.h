#pragma once

#include "sse_lanes.h"
#include "x86_compress.h"
#include "x86_digits.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// The SSE4.1 step (with SSSE3 and POPCNT): sixteen bytes in one register,
// as SSE2's (sse_lanes.h), and the byte shuffle (pshufb) that compresses the digit
// stream by the tables the AVX2 step uses, eight bytes at a time. The
// build picks this file for the copies whose entry says STEP sse41;
// src/step_scan.h writes every scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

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
  const Bytes values = _mm_or_si128(_mm_sub_epi8(text, splat('0')), equal_lanes(text, splat('\n')));
  return step_x86::compress_sixteen(values, keep, out);
}

// Writes at out the places of the bytes that found marks, base plus their
// index, in order; returns how many. Out must have room for a step's places.
inline std::size_t compress_places(Bitmask found, std::uint16_t base, std::uint16_t *out) {
  return step_x86::compress_places<2>(found, base, out);
}

using step_x86::digit_bytes_value;

} // namespace vostrel::VOSTREL_COPY::step
