#include "step_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

namespace vostrel {
namespace {

// Returns the bit that stands for byte index of a step in a StepMask.
constexpr StepMask byte_bit(std::size_t index) {
  using step::kMaskBitsPerByte;
  return StepMask{1} << (index * kMaskBitsPerByte + kMaskBitsPerByte - 1);
}

void expect_masks(const char *bytes) {
  StepMask digits = 0;
  StepMask line_feeds = 0;
  StepMask stops = 0;
  for (std::size_t i = 0; i < kStep; ++i) {
    const StepMask bit = byte_bit(i);
    const char c = bytes[i];
    digits |= c >= '0' && c <= '9' ? bit : 0;
    line_feeds |= c == '\n' ? bit : 0;
    stops |= c == '\n' || c == '\0' ? bit : 0;
  }
  const DigitMasks fast = digit_masks_in_step(bytes);
  EXPECT_EQ(fast.digits, digits);
  EXPECT_EQ(fast.stops, stops);
  EXPECT_EQ(line_feeds_in_step(bytes), line_feeds);
}

// Every byte value at every position, among neighbours that match and that
// do not, so that no match leaks into the next byte.
TEST(ScanStep, EachByteValueAtEachPosition) {
  char step[kStep];
  for (const char fill : {'x', '5', '\0', '\n', '\xFF', '/', ':'}) {
    for (std::size_t position = 0; position < kStep; ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::memset(step, fill, sizeof step);
        step[position] = static_cast<char>(byte);
        expect_masks(step);
      }
    }
  }
}

TEST(ScanStep, RandomSteps) {
  std::mt19937 random(7);
  char step[kStep];
  for (int round = 0; round < 20000; ++round) {
    for (char &c : step) {
      c = static_cast<char>(random() % 4 == 0 ? "09\n\0"[random() % 4] : random());
    }
    expect_masks(step);
  }
}

// The line is copied, a line feed put at keep and a zero byte after it,
// also when the zero byte falls into the next step.
TEST(EndLine, EveryKeepWritesTheLineItsFeedAndZeroByte) {
  char source[kStep];
  for (std::size_t i = 0; i < kStep; ++i) {
    source[i] = static_cast<char>('A' + i % 26);
  }
  for (std::size_t keep = 0; keep < kStep; ++keep) {
    char target[kLineEndSize];
    std::memset(target, '?', sizeof target);
    end_line(target, source, keep);
    EXPECT_EQ(std::memcmp(target, source, keep), 0) << keep;
    EXPECT_EQ(target[keep], '\n') << keep;
    EXPECT_EQ(target[keep + 1], '\0') << keep;
  }
}

// A mask with the bits of the bytes at indexes.
StepMask bytes_at(std::initializer_list<std::size_t> indexes) {
  StepMask mask = 0;
  for (const std::size_t i : indexes) {
    mask |= byte_bit(i);
  }
  return mask;
}

TEST(BitHelpers, LowestByteCountAndBitsBefore) {
  const std::size_t last = kStep - 1;
  EXPECT_EQ(lowest_bit_index(bytes_at({last})), last);
  EXPECT_EQ(lowest_bit_index(bytes_at({1, 2, last})), 1u);
  EXPECT_EQ(count_bits(bytes_at({0, 1, 2, last})), 4u);
  EXPECT_EQ(count_bits(0), 0u);
  EXPECT_EQ(bits_before(bytes_at({0, 1, 3, last}), bytes_at({2, last})), bytes_at({0, 1}));
  EXPECT_EQ(bits_before(bytes_at({0, last}), 0), bytes_at({0, last}));
  EXPECT_EQ(bits_before(bytes_at({0, 1}), bytes_at({0})), 0u);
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
