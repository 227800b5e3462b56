#include "step_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vostrel {
namespace {

// A bitmap word, as the block converter uses.
using Word = std::uintptr_t;
constexpr std::size_t kWindow = 8 * sizeof(Word);

// The window's bitmaps worked out a byte at a time.
WindowBits<Word> plain_bits(const char *bytes) {
  WindowBits<Word> bits{0, 0, 0, 0};
  for (std::size_t i = 0; i < kWindow; ++i) {
    const Word bit = Word{1} << i;
    const char c = bytes[i];
    bits.line_feeds |= c == '\n' ? bit : 0;
    bits.digits |= c >= '0' && c <= '9' ? bit : 0;
    bits.zeros |= c == '\0' ? bit : 0;
    bits.marks |= c == '\x1A' ? bit : 0;
  }
  return bits;
}

// Exact, every bitmap is the plain one; otherwise the zero bytes and marks
// are left to odd, which must say whether there are any.
void expect_window(const char *bytes) {
  const WindowBits<Word> plain = plain_bits(bytes);
  step::Lanes odd = step::no_lanes();
  const WindowBits<Word> exact = window_bits<Word, true>(bytes, odd);
  EXPECT_EQ(exact.line_feeds, plain.line_feeds);
  EXPECT_EQ(exact.digits, plain.digits);
  EXPECT_EQ(exact.zeros, plain.zeros);
  EXPECT_EQ(exact.marks, plain.marks);
  odd = step::no_lanes();
  const WindowBits<Word> quick = window_bits<Word, false>(bytes, odd);
  EXPECT_EQ(quick.line_feeds, plain.line_feeds);
  EXPECT_EQ(quick.digits, plain.digits);
  EXPECT_EQ(step::any(odd), (plain.zeros | plain.marks) != 0);
}

// Every byte value at every position of a window, among neighbours that
// match and that do not, so that no match leaks into the next byte.
TEST(WindowBits, EachByteValueAtEachPosition) {
  char window[kWindow];
  for (const char fill : {'x', '5', '\0', '\n', '\x1A', '\xFF', '/', ':'}) {
    for (std::size_t position = 0; position < kWindow; ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::memset(window, fill, sizeof window);
        window[position] = static_cast<char>(byte);
        expect_window(window);
      }
    }
  }
}

TEST(WindowBits, RandomWindows) {
  std::mt19937 random(7);
  char window[kWindow];
  for (int round = 0; round < 20000; ++round) {
    for (char &c : window) {
      c = static_cast<char>(random() % 4 == 0 ? "09\n\0\x1A"[random() % 5] : random());
    }
    expect_window(window);
  }
}

// The step's own bit layout: a bit per byte, byte 0 lowest, and nothing
// above the step.
TEST(StepBits, ToBitmaskAnyAndFirstLaneOfEachByte) {
  char bytes[kStep];
  for (std::size_t position = 0; position <= kStep; ++position) {
    std::memset(bytes, 'x', sizeof bytes);
    if (position < kStep) {
      bytes[position] = '7';
    }
    const step::Lanes lanes = step::equal_lanes(step::load(bytes), step::splat('7'));
    const step::Bitmask expected = position < kStep ? step::Bitmask{1} << position : 0;
    EXPECT_EQ(step::to_bitmask(lanes), expected) << position;
    EXPECT_EQ(step::any(lanes), position < kStep) << position;
    if (position < kStep) {
      EXPECT_EQ(step::first_lane(lanes), position);
      // A later match does not move the first.
      bytes[kStep - 1] = '7';
      EXPECT_EQ(step::first_lane(step::equal_lanes(step::load(bytes), step::splat('7'))), position);
    }
  }
  std::memset(bytes, '7', sizeof bytes);
  const step::Bitmask all =
      static_cast<step::Bitmask>(~step::Bitmask{0} >> (8 * sizeof(step::Bitmask) - kStep));
  EXPECT_EQ(step::to_bitmask(step::equal_lanes(step::load(bytes), step::splat('7'))), all);
}

template <typename Bits> std::size_t plain_count(Bits bits) {
  std::size_t count = 0;
  for (; bits != 0; bits >>= 1) {
    count += bits & 1;
  }
  return count;
}

TEST(StepBits, CountSetAndEdgesOfWords) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 10000; ++round) {
    const std::uint64_t bits = random() >> (random() % 64);
    ASSERT_EQ(count_set(bits), plain_count(bits)) << bits;
    ASSERT_EQ(count_set(static_cast<std::uint32_t>(bits)),
              plain_count(static_cast<std::uint32_t>(bits)))
        << bits;
    ASSERT_EQ(count_set(static_cast<Word>(bits)), plain_count(static_cast<Word>(bits))) << bits;
  }
  EXPECT_EQ(count_set(~std::uint64_t{0}), 64u);
  EXPECT_EQ(count_set(Word{0}), 0u);
  EXPECT_EQ(lowest_set(Word{1} << (kWindow - 1)), kWindow - 1);
  EXPECT_EQ(past_highest_set(Word{1} << (kWindow - 1)), kWindow);
  EXPECT_EQ(past_highest_set(Word{1}), 1u);
}

// find_byte against memchr at every size and place around a few steps.
TEST(FindByte, EverySizeAndPlace) {
  char bytes[4 * 32 + 3];
  for (std::size_t size = 0; size <= sizeof bytes; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::memset(bytes, 'x', sizeof bytes);
      if (at < size) {
        bytes[at] = '\x1A';
      }
      // A match past size must not count.
      if (size < sizeof bytes) {
        bytes[size] = '\x1A';
      }
      const void *expected = std::memchr(bytes, '\x1A', size);
      ASSERT_EQ(static_cast<const void *>(find_byte(bytes, size, '\x1A')), expected)
          << size << ' ' << at;
    }
  }
}

// Returns the character the reader must make of a code unit.
char expected_character(unsigned unit) {
  return unit < 0x80 ? static_cast<char>(unit) : kOtherCharacter;
}

// Returns units as bytes in the given order.
std::vector<char> unit_bytes(const std::vector<unsigned> &units, bool big_endian) {
  std::vector<char> bytes;
  for (const unsigned unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

// Every code unit value, in either byte order, through whole steps and the
// units after them: a unit whose low byte is ASCII but which is not (0x0130,
// 0x0A0A) must not come out as that byte.
TEST(NarrowCodeUnits, EveryUnitInEitherOrder) {
  std::vector<unsigned> units(0x10000 + 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<unsigned>(i & 0xFFFF);
  }
  for (const bool big_endian : {false, true}) {
    const std::vector<char> source = unit_bytes(units, big_endian);
    std::vector<char> target(units.size());
    narrow_code_units(target.data(), source.data(), units.size(), big_endian);
    for (std::size_t i = 0; i < units.size(); ++i) {
      ASSERT_EQ(target[i], expected_character(units[i])) << std::hex << units[i] << big_endian;
    }
  }
}

// In place, as the reader narrows its block, for every count around a few
// steps: each character is right and nothing after the last is touched.
TEST(NarrowCodeUnits, InPlaceForEveryCountAroundSteps) {
  std::mt19937 random(11);
  for (std::size_t count = 0; count <= 4 * kStep + 1; ++count) {
    for (const bool big_endian : {false, true}) {
      std::vector<unsigned> units(count);
      for (unsigned &unit : units) {
        unit = random() % 2 == 0 ? static_cast<unsigned>(random() % 0x80)
                                 : static_cast<unsigned>(random() & 0xFFFF);
      }
      std::vector<char> block = unit_bytes(units, big_endian);
      const std::vector<char> before = block;
      narrow_code_units(block.data(), block.data(), count, big_endian);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(block[i], expected_character(units[i])) << count << ' ' << i;
      }
      for (std::size_t i = count; i < block.size(); ++i) {
        ASSERT_EQ(block[i], before[i]) << count << ' ' << i;
      }
    }
  }
}

} // namespace
} // namespace vostrel
