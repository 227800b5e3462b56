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

// Reads every piece of a file holding bytes, checking each one's zero byte.
Pieces pieces_of(const std::string &bytes) {
  const std::string path = testing::write_temp_file(bytes);
  TextPieceReader reader;
  EXPECT_TRUE(open_input(reader, path.c_str()));
  Pieces pieces;
  PieceBuffer piece;
  while (const std::optional<std::size_t> length = read_piece(reader, piece)) {
    EXPECT_LE(*length, kMaxPieceLength);
    EXPECT_EQ(piece[*length], '\0');
    pieces.emplace_back(piece, *length);
  }
  EXPECT_EQ(reader.error, 0);
  EXPECT_FALSE(read_piece(reader, piece)) << "the end must be final";
  EXPECT_EQ(close(reader), 0);
  std::remove(path.c_str());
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
  const std::size_t size = platform::kIoBlockSize - 1;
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
  ASSERT_EQ(head.size(), platform::kIoBlockSize - 1);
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

// The pieces of bytes worked out the plain way: cut at the first 0x1A, turn
// CR LF into LF, then cut after each LF and at 511 characters.
Pieces model_pieces(const std::string &bytes) {
  std::string text;
  const std::string input = bytes.substr(0, bytes.find('\x1A'));
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!(input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n')) {
      text += input[i];
    }
  }
  Pieces pieces;
  std::string piece;
  for (const char c : text) {
    piece += c;
    if (c == '\n' || piece.size() == kMaxPieceLength) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) {
    pieces.push_back(piece);
  }
  return pieces;
}

// Random files across block boundaries: short lines (the span-sized fast
// path), long ones (the general path), CR LF, lone CRs, zero bytes and an
// occasional 0x1A, against the plain model.
TEST(ReaderModel, RandomFilesGiveTheModelsPieces) {
  std::mt19937 random(2024);
  const char others[] = {'a', '7', ' ', '\0', '\r', '\xB0', '\xFF'};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t size = random() % (3 * platform::kIoBlockSize);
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
    ASSERT_EQ(pieces_of(bytes), model_pieces(bytes)) << "round " << round;
  }
}

TEST(ReaderOpen, MissingFileFails) {
  TextPieceReader reader;
  EXPECT_FALSE(open_input(reader, "no such folder/no such file.rc"));
  EXPECT_NE(reader.error, 0);
}

} // namespace
} // namespace vostrel
