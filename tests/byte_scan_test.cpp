#include "byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>

namespace vostrel {
namespace {

// Returns the bit that stands for byte index of a step in a StepMask.
constexpr StepMask byte_bit(std::size_t index) {
  using byte_scan_detail::kMaskBitsPerByte;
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

} // namespace
} // namespace vostrel
