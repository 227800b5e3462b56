#include "step_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Built only for the copies whose way is the digit stream.
namespace vostrel {
namespace {

// The digit stream's primitives of the copy's step, each against the plain
// rule, on random steps.
TEST(DigitStream, CompressDigitsKeepsTheMarkedBytesInOrder) {
  std::mt19937 random(11);
  constexpr std::size_t kRoom = 2 * kStep + 16;
  for (int round = 0; round < 20000; ++round) {
    char bytes[kStep];
    step::Bitmask keep = 0;
    std::vector<char> expected;
    for (std::size_t i = 0; i < kStep; ++i) {
      bytes[i] = "0123456789\nx\0\r"[random() % 14];
      const bool digit = bytes[i] >= '0' && bytes[i] <= '9';
      if ((digit || bytes[i] == '\n') && random() % 3 != 0) {
        keep |= step::Bitmask{1} << i;
        expected.push_back(digit ? static_cast<char>(bytes[i] - '0') : '\xFF');
      }
    }
    char out[kRoom];
    std::memset(out, 'z', sizeof out);
    const char *const end = step::compress_digits(bytes, keep, out + 3);
    ASSERT_EQ(static_cast<std::size_t>(end - (out + 3)), expected.size()) << round;
    ASSERT_EQ(std::string(static_cast<const char *>(out + 3), end),
              std::string(expected.begin(), expected.end()))
        << round;
    ASSERT_EQ(out[0], 'z');
  }
}

TEST(DigitStream, CompressPlacesListsTheMarkedIndexes) {
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    step::Bitmask found = 0;
    std::vector<std::uint16_t> expected;
    const auto base = static_cast<std::uint16_t>(random() % 30000);
    for (std::size_t i = 0; i < kStep; ++i) {
      if (random() % (round % 4 + 2) == 0) {
        found |= step::Bitmask{1} << i;
        expected.push_back(static_cast<std::uint16_t>(base + i));
      }
    }
    std::uint16_t out[2 * kStep + 8];
    const std::size_t count = step::compress_places(found, base, out);
    ASSERT_EQ(std::vector<std::uint16_t>(out, out + count), expected) << round;
  }
}

TEST(DigitStream, DigitBytesValueOfTheLastSixteen) {
  std::mt19937 random(17);
  for (std::size_t count = 0; count <= 20; ++count) {
    for (int round = 0; round < 2000; ++round) {
      // What comes before a line's digits: other lines' digits and stop bytes.
      char bytes[40];
      for (char &byte : bytes) {
        byte = random() % 3 == 0 ? '\xFF' : static_cast<char>(random() % 10);
      }
      std::uint64_t expected = 0;
      for (std::size_t i = 0; i < count; ++i) {
        bytes[sizeof bytes - count + i] = static_cast<char>(random() % 10);
        if (count - i <= 16) {
          expected = expected * 10 + static_cast<unsigned char>(bytes[sizeof bytes - count + i]);
        }
      }
      ASSERT_EQ(step::digit_bytes_value(bytes + sizeof bytes, count), expected) << count;
    }
  }
}

} // namespace
} // namespace vostrel
