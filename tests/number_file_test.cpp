#include "number_file.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vostrel {
namespace {

struct DigitCase {
  const char *name;
  std::string piece;
  std::optional<Value> value;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DigitCase &c, std::ostream *os) { *os << c.name; }

class DigitTable : public ::testing::TestWithParam<DigitCase> {};

TEST_P(DigitTable, ExtractsTheValue) {
  EXPECT_EQ(extract_value(GetParam().piece), GetParam().value);
}

const DigitCase kDigitCases[] = {
    {"NoDigit", "BEGIN END\n", std::nullopt},
    {"Empty", "", std::nullopt},
    {"OnlyZero", "0", 0u},
    {"JoinedAcrossOthers", "12, 7\n", 127u},
    {"SignSkipped", "-5", 5u},
    {"HexHasNoMeaning", "0x1F", 1u},
    {"DecimalPointSkipped", "2.5", 25u},
    {"LeadingZerosDropped", "0042", 42u},
    {"AllZeros", "0000000000000000000000000", 0u},
    {"Max", "4294967295", kMaxValue},
    {"JustOverMax", "4294967296", kMaxValue},
    {"TenDigitsUnderMax", "4294967294", 4294967294u},
    {"LargestTenDigits", "9999999999", kMaxValue},
    {"ElevenDigits", "10000000000", kMaxValue},
    {"FifteenDigits", "123456789012345", kMaxValue},
    {"LeadingZerosThenTen", "00000004294967295", kMaxValue},
    {"TwentyZerosThen42", std::string(20, '0') + "42", 42u},
    {"ManyDigits", std::string(600, '9'), kMaxValue},
    {"ZeroByteEndsWalk",
     std::string("1\0"
                 "2",
                 3),
     1u},
    {"ZeroByteFirst",
     std::string("\0"
                 "12",
                 3),
     std::nullopt},
    {"LineFeedEndsWalk", "3\n4", 3u},
    {"HighBytesAreNotDigits", "\xB2\xB3\xD9\xE4\xB8\x80", std::nullopt},
    {"ControlAndTabSkipped",
     "\t1\r\x01"
     "2",
     12u},
    {"DialogLine", "    LTEXT \"&Key 2\", 1002, 7, 8\n", 2100278u},
};

INSTANTIATE_TEST_SUITE_P(Digits, DigitTable, ::testing::ValuesIn(kDigitCases),
                         [](const auto &info) { return info.param.name; });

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
    NumberBuffer digits = {};
    std::strcpy(digits, c.digits);
    EXPECT_EQ(convert_digits(digits), c.value) << c.digits;
  }
}

TEST(ConvertDigits, FullBufferOfZerosStaysInside) {
  NumberBuffer digits;
  std::memset(digits, '0', sizeof digits);
  EXPECT_EQ(convert_digits(digits), 0u);
}

std::string little_endian(Value value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes;
}

TEST(NumberFileWriter, RecordsAreLittleEndianInOrderAcrossBlocks) {
  const std::string path = testing::write_temp_file("old content");
  NumberFileWriter writer;
  ASSERT_TRUE(open_output(writer, path.c_str()));
  const std::size_t count = 3 * platform::kIoBlockSize / 4 + 3;
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    const Value value = static_cast<Value>(i * 2654435761u);
    ASSERT_TRUE(write_value_record(writer, value));
    expected += little_endian(value);
  }
  ASSERT_TRUE(close(writer));
  EXPECT_EQ(testing::read_whole_file(path), expected);
  std::remove(path.c_str());
}

TEST(NumberFileWriter, KnownRecordBytes) {
  const std::string path = testing::write_temp_file("");
  NumberFileWriter writer;
  ASSERT_TRUE(open_output(writer, path.c_str()));
  for (const Value value : {127u, 0u, 0x12345678u, kMaxValue}) {
    ASSERT_TRUE(write_value_record(writer, value));
  }
  ASSERT_TRUE(close(writer));
  EXPECT_EQ(testing::read_whole_file(path), std::string("\x7F\0\0\0"
                                                        "\0\0\0\0"
                                                        "\x78\x56\x34\x12"
                                                        "\xFF\xFF\xFF\xFF",
                                                        16));
  std::remove(path.c_str());
}

TEST(NumberFileWriter, ExistingFileIsEmptiedOnOpen) {
  const std::string path = testing::write_temp_file("twelve bytes");
  NumberFileWriter writer;
  ASSERT_TRUE(open_output(writer, path.c_str()));
  ASSERT_TRUE(close(writer));
  EXPECT_EQ(testing::read_whole_file(path), "");
  std::remove(path.c_str());
}

} // namespace
} // namespace vostrel
