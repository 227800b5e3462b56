#include "reference_model.h"

#include <gtest/gtest.h>

#include <cstring>

// The plain model's own parts, tested once: the model is built once, the
// same for every copy it judges.
namespace vostrel {
namespace {

// The model's conversion of its number buffer.
TEST(ConvertDigits, SkipsLeadingZerosAndClamps) {
  const struct {
    const char *digits;
    Value value;
  } cases[] = {
      {"", 0u},
      {"000", 0u},
      {"007", 7u},
      {"000004294967295", kMaxValue},
      {"000004294967296", kMaxValue},
      {"12345678901", kMaxValue},
      {"999999999", 999999999u},
  };
  for (const auto &c : cases) {
    testing::NumberBuffer digits = {};
    std::strcpy(digits, c.digits);
    EXPECT_EQ(testing::convert_digits(digits), c.value) << c.digits;
  }
}

TEST(ConvertDigits, FullBufferOfZerosStaysInside) {
  testing::NumberBuffer digits;
  std::memset(digits, '0', sizeof digits);
  EXPECT_EQ(testing::convert_digits(digits), 0u);
}

} // namespace
} // namespace vostrel
