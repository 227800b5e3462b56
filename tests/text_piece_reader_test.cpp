#include "converted.h"
#include "reference_model.h"
#include "temp_file.h"
#include "text_piece_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vostrel {
namespace {

using Pieces = std::vector<std::string>;

// Returns the characters of a file holding bytes as this copy's reader
// reads them, up to the first 0x1A; fetch, when not 0, is how many bytes
// each read asks for.
std::string characters_of(const std::string &bytes, std::size_t fetch) {
  const std::string path = testing::write_temp_file(bytes);
  // Static, as the program's own: a large block would overflow the stack.
  static TextPieceReader reader;
  EXPECT_TRUE(open_input(reader, path.c_str()));
  if (fetch != 0) {
    reader.fetch_size = fetch;
  }
  std::string characters;
  while (read_block(reader)) {
    const bool marked = cut_at_end_mark(reader, 0);
    characters.append(block_of(reader), reader.length);
    if (marked) {
      break;
    }
  }
  EXPECT_EQ(reader.error, 0);
  EXPECT_FALSE(read_block(reader)) << "the end must be final";
  EXPECT_TRUE(close(reader));
  std::remove(path.c_str());
  return characters;
}

// Returns the pieces of a file holding bytes: its characters as this copy
// reads them, cut by the model. The converter must write their records, at
// the same read size.
Pieces pieces_of(const std::string &bytes, std::size_t fetch = 0) {
  testing::ModelReader reader{characters_of(bytes, fetch), 0};
  Pieces pieces;
  std::vector<Value> values;
  testing::PieceBuffer piece;
  while (const std::optional<std::size_t> length = testing::read_piece(reader, piece)) {
    pieces.emplace_back(piece, *length);
    if (const std::optional<Value> value = testing::extract_value(piece)) {
      values.push_back(*value);
    }
  }
  EXPECT_EQ(testing_copy::converted(bytes, fetch), testing::records_of(values))
      << "the converter, read size " << fetch;
  return pieces;
}

std::string run_of(std::size_t count, char c = 'a') { return std::string(count, c); }

struct ReaderCase {
  const char *name;
  std::string bytes;
  Pieces pieces;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, DeliversThePieces) {
  EXPECT_EQ(pieces_of(GetParam().bytes), GetParam().pieces);
}

const ReaderCase kReaderCases[] = {
    {"Empty", "", {}},
    {"LastLineWithoutLineFeed", "12, 7\nabc\n0", {"12, 7\n", "abc\n", "0"}},
    {"CrLfBecomesLf", "a\r\nb\r\n", {"a\n", "b\n"}},
    {"LoneCrStaysInPiece", "a\rb\n", {"a\rb\n"}},
    {"CrAtEndOfFile", "a\r", {"a\r"}},
    {"CrBeforeCrLf", "a\r\r\nb", {"a\r\n", "b"}},
    {"OnlyCrLf", "\r\n\r\n", {"\n", "\n"}},
    {"EofMarkEndsInput",
     "1\n2\x1A"
     "3\n4\n",
     {"1\n", "2"}},
    {"EofMarkFirst",
     "\x1A"
     "12\n",
     {}},
    {"CrBeforeEofMark", "7\r\x1A\n", {"7\r"}},
    {"ZeroByteIsCopied",
     std::string("1\0"
                 "2\n3",
                 5),
     {std::string("1\0"
                  "2\n",
                  4),
      "3"}},
    {"HighBytesUnchanged", "\x80\xFF\xE4\xB8\xAD 9\n", {"\x80\xFF\xE4\xB8\xAD 9\n"}},
    {"Exactly511ThenLf", run_of(511) + "\n", {run_of(511), "\n"}},
    {"Line600", run_of(600) + "\n", {run_of(511), run_of(89) + "\n"}},
    {"CrLfCountsAsOne", run_of(510) + "\r\n", {run_of(510) + "\n"}},
    {"CrLfAfterCut", run_of(511) + "\r\n", {run_of(511), "\n"}},
    {"LoneCrFillsPiece", run_of(510) + "\rX", {run_of(510) + "\r", "X"}},
    {"LongLineManyPieces",
     run_of(1100, '5'),
     {run_of(511, '5'), run_of(511, '5'), run_of(78, '5')}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, ReaderTable, ::testing::ValuesIn(kReaderCases),
                         [](const auto &info) { return info.param.name; });

// Lines of digits that fill the first block up to its last byte, which holds
// a carriage return whose partner is the first byte of the next block.
std::string before_block_end() {
  const std::size_t size = kIoBlockSize - 1;
  const std::string tail = "xxx";
  std::string text;
  while (text.size() + 8 + 1 + tail.size() <= size) {
    text += "line 42\n";
  }
  text += run_of(size - text.size() - 1 - tail.size(), 'y') + "\n";
  return text + tail;
}

TEST(ReaderBlockBoundary, CrLfSplitAcrossBlocksIsOneLineFeed) {
  const std::string head = before_block_end();
  ASSERT_EQ(head.size(), kIoBlockSize - 1);
  const Pieces pieces = pieces_of(head + "\r\nafter 5\r\n");
  EXPECT_EQ(pieces, pieces_of(head + "\nafter 5\n"));
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.back(), "after 5\n");
  EXPECT_EQ(pieces[pieces.size() - 2].back(), '\n');
  EXPECT_EQ(pieces[pieces.size() - 2].find('\r'), std::string::npos);
}

TEST(ReaderBlockBoundary, CrAtBlockEndBeforeOtherByteIsKept) {
  const std::string head = before_block_end();
  const Pieces pieces = pieces_of(head + "\rX\n");
  ASSERT_GE(pieces.size(), 1u);
  EXPECT_EQ(pieces.back(), "xxx\rX\n");
}

TEST(ReaderBlockBoundary, CrAtBlockEndBeforeCrLf) {
  const Pieces pieces = pieces_of(before_block_end() + "\r\r\n1\n");
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces[pieces.size() - 2], "xxx\r\n");
  EXPECT_EQ(pieces.back(), "1\n");
}

TEST(ReaderBlockBoundary, CrAsLastByteOfFullBlockFile) {
  const Pieces pieces = pieces_of(before_block_end() + "\r");
  ASSERT_GE(pieces.size(), 1u);
  EXPECT_EQ(pieces.back(), "xxx\r");
}

TEST(ReaderBlockBoundary, EofMarkAsFirstByteOfNextBlock) {
  const Pieces pieces = pieces_of(before_block_end() + "7" + "\x1A" + "8\n");
  ASSERT_GE(pieces.size(), 1u);
  EXPECT_EQ(pieces.back(), "xxx7");
}

// Random files across block boundaries: short lines, long ones, CR LF, lone
// CRs, zero bytes and an occasional 0x1A, against the model.
TEST(ReaderModel, RandomFilesGiveTheModelsPieces) {
  std::mt19937 random(2024);
  const char others[] = {'a', '7', ' ', '\0', '\r', '\xB0', '\xFF'};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t size = random() % (3 * kIoBlockSize);
    while (bytes.size() < size) {
      const std::size_t line = random() % 8 == 0 ? random() % 1200 : random() % 70;
      for (std::size_t i = 0; i < line; ++i) {
        bytes += others[random() % sizeof others];
      }
      bytes += random() % 2 == 0 ? "\r\n" : "\n";
    }
    if (round % 5 == 4 && !bytes.empty()) {
      bytes[random() % bytes.size()] = '\x1A';
    }
    ASSERT_EQ(pieces_of(bytes), testing::model_pieces(bytes)) << "round " << round;
  }
}

// The bytes of a UTF-16 file: its mark, then units in the byte order asked.
std::string utf16(const std::u16string &units, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A non-ASCII code unit's character: no digit, line feed, CR, zero or mark.
const char kOther = '\x80';

std::string others(std::size_t count) { return std::string(count, kOther); }

struct Utf16Case {
  const char *name;
  std::u16string units;
  Pieces pieces;
};

void PrintTo(const Utf16Case &c, std::ostream *os) { *os << c.name; }

class Utf16Table : public ::testing::TestWithParam<Utf16Case> {};

// Both byte orders, whole blocks and reads that split the mark and every
// code unit.
TEST_P(Utf16Table, DeliversThePieces) {
  for (const bool big_endian : {false, true}) {
    const std::string bytes = utf16(GetParam().units, big_endian);
    for (const std::size_t fetch : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      EXPECT_EQ(pieces_of(bytes, fetch), GetParam().pieces)
          << (big_endian ? "big-endian" : "little-endian") << ", read size " << fetch;
    }
  }
}

const Utf16Case kUtf16Cases[] = {
    {"MarkOnly", u"", {}},
    {"CrLfAndLastLine", u"12, 7\r\nabc\n0", {"12, 7\n", "abc\n", "0"}},
    {"LoneCr", u"a\rb\r", {"a\rb\r"}},
    {"OtherScripts",
     u"\u010Ce\u0161tina \u5C31\u7EEA 5\n",
     {"\x80"
      "e\x80tina \x80\x80 5\n"}},
    // Units whose bytes, one at a time, would be digits, LF, CR or 0x1A.
    {"HostileUnits", u"\u0A30\u3031\u1A00\u0D0A\u0A0D 9\n", {others(5) + " 9\n"}},
    {"FullwidthDigitsAndSurrogates", u"\uFF11\U0001F600 7\n", {others(3) + " 7\n"}},
    {"EndMarkUnit", u"1\n2\u001A3\n", {"1\n", "2"}},
    {"ZeroUnitIsCopied", std::u16string(u"1\0 2\n", 5), {std::string("1\0 2\n", 5)}},
    {"Line600", std::u16string(600, u'a') + u"\n", {run_of(511), run_of(89) + "\n"}},
    {"CrLfAfterCut", std::u16string(511, u'a') + u"\r\n", {run_of(511), "\n"}},
    {"UnitsPastTheCutAreCounted", std::u16string(511, u'\u00E9') + u"1\n", {others(511), "1\n"}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, Utf16Table, ::testing::ValuesIn(kUtf16Cases),
                         [](const auto &info) { return info.param.name; });

TEST(ReaderEncoding, OnlyALeadingMarkCounts) {
  // A mark later in the file, half a mark, and a UTF-8 mark are bytes.
  EXPECT_EQ(pieces_of("a\xFF\xFE"
                      "1\n"),
            Pieces{"a\xFF\xFE"
                   "1\n"});
  EXPECT_EQ(pieces_of("\xFF"), Pieces{"\xFF"});
  EXPECT_EQ(pieces_of("\xFE", 1), Pieces{"\xFE"});
  EXPECT_EQ(pieces_of("\xFF\xFF"
                      "1\n"),
            Pieces{"\xFF\xFF"
                   "1\n"});
  EXPECT_EQ(pieces_of("\xEF\xBB\xBF"
                      "1\n"),
            Pieces{"\xEF\xBB\xBF"
                   "1\n"});
}

TEST(ReaderEncoding, LastOddByteIsNoCharacter) {
  for (const std::size_t fetch : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    EXPECT_EQ(pieces_of(utf16(u"4\n5", false) + "6", fetch), (Pieces{"4\n", "5"}));
    EXPECT_EQ(pieces_of(utf16(u"", true) + "6", fetch), Pieces{});
  }
}

// A CR as the last code unit of the first block and its LF the first of the
// next: the pair is one line feed in either byte order.
TEST(ReaderEncoding, Utf16CrLfSplitAcrossBlocks) {
  const std::size_t units_before_cr = (kIoBlockSize - 2) / 2 - 1;
  const std::u16string head = std::u16string(units_before_cr - 2, u'x') + u"42";
  for (const bool big_endian : {false, true}) {
    const std::string bytes = utf16(head + u"\r\n7\r\n", big_endian);
    ASSERT_EQ(bytes.substr(kIoBlockSize - 2, 2),
              big_endian ? std::string("\0\r", 2) : std::string("\r\0", 2));
    const Pieces pieces = pieces_of(bytes);
    ASSERT_GE(pieces.size(), 2u);
    // The line's last piece: what is left of it after its 511-character
    // pieces, which at some block sizes is nothing but the line feed.
    const std::string line = run_of(units_before_cr - 2, 'x') + "42";
    EXPECT_EQ(pieces[pieces.size() - 2],
              line.substr(units_before_cr - units_before_cr % kMaxPieceLength) + "\n");
    EXPECT_EQ(pieces.back(), "7\n");
  }
}

TEST(ReaderOpen, MissingFileFails) {
  // Static, as the program's own: a large block would overflow the stack.
  static TextPieceReader reader;
  EXPECT_FALSE(open_input(reader, "no such folder/no such file.rc"));
  EXPECT_NE(reader.error, 0);
}

} // namespace
} // namespace vostrel
