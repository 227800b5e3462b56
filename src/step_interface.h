#pragma once

#include "core_copy.h"
#include "steps/chosen.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// What a step file in src/steps/ gives, in namespace step of its copy: the
// one list of it, checked below in every compile of a copy. Each file has
// its own bit layout and instructions behind these names.
//
// Every step:
//   Bytes                    the bytes of one step, in a register
//   kWidth                   how many bytes a step holds
//   load(p), store(p, b)     a step from and to memory, unaligned
//   zero(), splat(c)         a step of zero bytes, of c in every byte
//   Lanes                    a flag per byte: what the compares give
//   no_lanes()               no flag set
//   equal_lanes(a, b)        the bytes of a equal to those of b
//   either(x, y)             the flags set in x or y
//   digit_lanes(b)           the bytes of b that are '0' to '9'
//   Bitmask                  an integer of at least a bit per byte
//   to_bitmask(x)            the flags as bits, byte 0 lowest
//   any(x)                   whether a flag is set
//   first_lane(x)            the first byte flagged; there must be one
//   kCountsByInstruction     whether set bits are counted by one instruction
//   narrow_units<kBigEndian>(low, high, other)
//                            two steps of UTF-16 code units as one of bytes:
//                            an ASCII unit's own value, other for the rest
//
// A step that the digit stream is built on (WAY stream in
// cmake/copies.cmake), which compresses bytes by a shuffle, adds:
//   compress_digits(p, keep, out)        the bytes of the step at p that
//                            keep marks, in order, at out: a digit as 0 to
//                            9, a line feed as 0xFF; gives the end written
//   compress_places(found, base, out)    the places, base plus index, of
//                            the bytes found marks, at out; gives how many
//   digit_bytes_value(end, count)        the number that the count digit
//                            bytes (0 to 9) before end spell, the last 16
//                            where there are more
namespace vostrel::VOSTREL_COPY::step_interface {

using namespace step;

static_assert(std::is_same_v<decltype(kWidth), const std::size_t>, "a step gives kWidth");
static_assert(std::is_same_v<decltype(step::load(std::declval<const char *>())), Bytes>,
              "a step gives load(const char *) -> Bytes");
static_assert(std::is_void_v<decltype(step::store(std::declval<char *>(), std::declval<Bytes>()))>,
              "a step gives store(char *, Bytes)");
static_assert(std::is_convertible_v<decltype(step::zero()), Bytes>, "a step gives zero()");
static_assert(std::is_convertible_v<decltype(step::splat('\n')), Bytes>,
              "a step gives splat(char)");
static_assert(std::is_convertible_v<decltype(step::no_lanes()), Lanes>, "a step gives no_lanes()");
static_assert(std::is_convertible_v<
                  decltype(step::equal_lanes(std::declval<Bytes>(), std::declval<Bytes>())), Lanes>,
              "a step gives equal_lanes(Bytes, Bytes) -> Lanes");
static_assert(std::is_convertible_v<
                  decltype(step::either(std::declval<Lanes>(), std::declval<Lanes>())), Lanes>,
              "a step gives either(Lanes, Lanes) -> Lanes");
static_assert(std::is_convertible_v<decltype(step::digit_lanes(std::declval<Bytes>())), Lanes>,
              "a step gives digit_lanes(Bytes) -> Lanes");
static_assert(std::is_integral_v<Bitmask> && std::is_unsigned_v<Bitmask> &&
                  8 * sizeof(Bitmask) >= kWidth,
              "a step gives Bitmask, an unsigned integer of a bit per byte");
static_assert(std::is_same_v<decltype(step::to_bitmask(std::declval<Lanes>())), Bitmask>,
              "a step gives to_bitmask(Lanes) -> Bitmask");
static_assert(std::is_same_v<decltype(step::any(std::declval<Lanes>())), bool>,
              "a step gives any(Lanes) -> bool");
static_assert(std::is_same_v<decltype(step::first_lane(std::declval<Lanes>())), std::size_t>,
              "a step gives first_lane(Lanes) -> std::size_t");
static_assert(std::is_same_v<decltype(kCountsByInstruction), const bool>,
              "a step gives kCountsByInstruction");
static_assert(std::is_convertible_v<decltype(step::narrow_units<false>(std::declval<Bytes>(),
                                                                       std::declval<Bytes>(), '?')),
                                    Bytes>,
              "a step gives narrow_units<bool>(Bytes, Bytes, char) -> Bytes");

// The digit stream's, in the copies built with it: the build defines
// VOSTREL_WAY_STREAM for them.
#if defined(VOSTREL_WAY_STREAM)
static_assert(
    std::is_same_v<decltype(step::compress_digits(std::declval<const char *>(),
                                                  std::declval<Bitmask>(), std::declval<char *>())),
                   char *>,
    "a stream step gives compress_digits(const char *, Bitmask, char *) -> char *");
static_assert(std::is_same_v<decltype(step::compress_places(std::declval<Bitmask>(),
                                                            std::declval<std::uint16_t>(),
                                                            std::declval<std::uint16_t *>())),
                             std::size_t>,
              "a stream step gives compress_places(Bitmask, std::uint16_t, std::uint16_t *) -> "
              "std::size_t");
static_assert(std::is_same_v<decltype(step::digit_bytes_value(std::declval<const char *>(),
                                                              std::declval<std::size_t>())),
                             std::uint64_t>,
              "a stream step gives digit_bytes_value(const char *, std::size_t) -> std::uint64_t");
#endif

} // namespace vostrel::VOSTREL_COPY::step_interface
