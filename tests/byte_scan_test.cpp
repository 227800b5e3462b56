#include "byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace vostrel {
namespace {

SpanMasks plain_masks(const char *bytes) {
  SpanMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < kSpanSize; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char c = bytes[i];
    masks.digits |= c >= '0' && c <= '9' ? bit : 0;
    masks.line_feeds |= c == '\n' ? bit : 0;
    masks.stops |= c == '\n' || c == '\0' ? bit : 0;
  }
  return masks;
}

void expect_masks(const char *bytes) {
  const SpanMasks fast = scan_span(bytes);
  const SpanMasks plain = plain_masks(bytes);
  EXPECT_EQ(fast.digits, plain.digits);
  EXPECT_EQ(fast.line_feeds, plain.line_feeds);
  EXPECT_EQ(fast.stops, plain.stops);
}

// Every byte value at every position, among neighbours that match and that
// do not, so that no match leaks into the next byte.
TEST(ScanSpan, EachByteValueAtEachPosition) {
  char span[kSpanSize];
  for (const char fill : {'x', '5', '\0', '\n', '\xFF'}) {
    for (std::size_t position = 0; position < kSpanSize; ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::memset(span, fill, sizeof span);
        span[position] = static_cast<char>(byte);
        expect_masks(span);
      }
    }
  }
}

TEST(ScanSpan, RandomSpans) {
  std::mt19937 random(7);
  char span[kSpanSize];
  for (int round = 0; round < 20000; ++round) {
    for (char &c : span) {
      c = static_cast<char>(random());
    }
    expect_masks(span);
  }
}

// The line is copied, a line feed put at keep and a zero byte after it,
// whatever step keep falls in.
TEST(CopyLine, EveryKeepWritesTheLineItsFeedAndZeroByte) {
  char source[kSpanSize];
  for (std::size_t i = 0; i < kSpanSize; ++i) {
    source[i] = static_cast<char>('A' + i % 26);
  }
  for (std::size_t keep = 0; keep < kSpanSize; ++keep) {
    char target[kLineCopySize];
    std::memset(target, '?', sizeof target);
    copy_line(target, source, keep);
    EXPECT_EQ(std::memcmp(target, source, keep), 0) << keep;
    EXPECT_EQ(target[keep], '\n') << keep;
    EXPECT_EQ(target[keep + 1], '\0') << keep;
  }
}

} // namespace
} // namespace vostrel
