#include "converted.h"
#include "number_file.h"
#include "reference_model.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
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

using testing::model_records;
using testing::PieceBuffer;
using testing_copy::converted;

// Lays text out in a piece buffer as a reader does: the bytes, a zero byte,
// then stale bytes from earlier pieces (digits, to catch a walk that runs
// past the piece's end).
void fill_piece(PieceBuffer &piece, const std::string &text) {
  ASSERT_LE(text.size(), kMaxPieceLength);
  std::memset(piece, '7', sizeof piece);
  std::memcpy(piece, text.data(), text.size());
  piece[text.size()] = '\0';
}

class DigitTable : public ::testing::TestWithParam<DigitCase> {};

// The model's value of the piece, and the converter's record for the piece
// as a line of a file of its own.
TEST_P(DigitTable, ExtractsTheValue) {
  PieceBuffer piece;
  fill_piece(piece, GetParam().piece);
  EXPECT_EQ(testing::extract_value(piece), GetParam().value);
  const std::string line = GetParam().piece.substr(0, GetParam().piece.find('\n')) + "\n";
  EXPECT_EQ(converted(line),
            testing::records_of(GetParam().value ? std::vector<Value>{*GetParam().value}
                                                 : std::vector<Value>{}));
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
    // Ten digits can pass the limit only at the tenth: no count of digits
    // alone decides it.
    {"TenthDigitPassesMax", "4294967296", kMaxValue},
    {"TenDigitsUnderMax", "4294967294", 4294967294u},
    {"LargestTenDigits", "9999999999", kMaxValue},
    {"ElevenDigits", "10000000000", kMaxValue},
    {"FifteenDigits", "123456789012345", kMaxValue},
    {"LeadingZerosThenTen", "00000004294967295", kMaxValue},
    {"TwentyZerosThen42", std::string(20, '0') + "42", 42u},
    {"FullPieceOfDigits", std::string(kMaxPieceLength, '9'), kMaxValue},
    {"FullPieceDigitLast", std::string(kMaxPieceLength - 1, 'x') + "5", 5u},
    {"DigitsInEveryChunk", "1" + std::string(15, ' ') + "2" + std::string(15, ' ') + "3", 123u},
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

// The converter against the model on files of lines built from the bytes
// that matter (digits, zero bytes, line feeds, CRs, 0x1A, bytes next to '0'
// and '9', high bytes), of every length up to a few pieces.
TEST(DigitRule, ConverterMatchesTheModel) {
  const char alphabet[] = {'0',  '1',  '5',  '9',    '/',    ':',    ' ',    'a',
                           '\0', '\n', '\r', '\x80', '\xB0', '\xB9', '\xFF', '\x1A'};
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    for (int line = 0; line < 20; ++line) {
      const std::size_t length = random() % (2 * kMaxPieceLength);
      // Mostly digits in some lines, mostly other bytes in others.
      const unsigned digit_share = random() % 100;
      for (std::size_t i = 0; i < length; ++i) {
        bytes += random() % 100 < digit_share ? static_cast<char>('0' + random() % 10)
                                              : alphabet[random() % sizeof alphabet];
      }
      bytes += '\n';
    }
    ASSERT_EQ(converted(bytes), model_records(bytes)) << "round " << round;
  }
}

// Every byte value in every position of a window and the next, alone and
// after a digit; a file for each value, as 0x1A ends it.
TEST(DigitRule, EachByteValueInEachPosition) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string bytes;
    for (std::size_t position = 0; position < 130; ++position) {
      for (const char before : {'x', '4'}) {
        bytes += before + std::string(position, 'x') + static_cast<char>(byte) + "x9\n";
      }
    }
    ASSERT_EQ(converted(bytes), model_records(bytes)) << "byte " << byte;
  }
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
  // Static, as the program's own: a large block would overflow the stack.
  static NumberFileWriter writer;
  ASSERT_TRUE(open_output(writer, path.c_str()));
  const std::size_t count = 3 * kIoBlockSize / 4 + 3;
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
  // Static, as the program's own: a large block would overflow the stack.
  static NumberFileWriter writer;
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

// The run tells the input under a second name by the opened output, so
// the open itself must leave an existing file whole.
TEST(NumberFileWriter, ExistingFileIsKeptByTheOpenAndEmptiedAfter) {
  const std::string path = testing::write_temp_file("twelve bytes");
  // Static, as the program's own: a large block would overflow the stack.
  static NumberFileWriter writer;
  ASSERT_TRUE(open_output(writer, path.c_str()));
  EXPECT_EQ(testing::read_whole_file(path), "twelve bytes");
  ASSERT_TRUE(empty_output(writer));
  EXPECT_EQ(testing::read_whole_file(path), "");
  ASSERT_TRUE(write_value_record(writer, 7));
  ASSERT_TRUE(close(writer));
  EXPECT_EQ(testing::read_whole_file(path), little_endian(7));
  std::remove(path.c_str());
}

} // namespace
} // namespace vostrel
