#include "converted.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

// The converter finds lines from bitmaps a word at a time and takes short
// lines' values from their digit bits; these inputs sit on the edges of
// that: a line across words, the word's last bit, a window's end (32 or 64
// characters), the fast path's end (128), ten digits, the 511 cut, the
// block's end. Each case's values are worked out by hand, and the model
// must give them too. The later cases hold a converter that gathers each
// line's digits, in a 16-byte load, to the edges of that too: digit counts
// around 16, a zero byte whose effect runs on over windows, line ends on
// window, part and block edges, lines from 448 characters (7 windows of
// 64; 480 is 15 of 32) past the 511 cut, and runs of short digit lines.
namespace vostrel::VOSTREL_COPY {
namespace {

using Values = std::vector<Value>;

struct BlockCase {
  std::string name;
  std::string bytes;
  Values values;
  // Whether the case also runs after 1 to 63 empty lines, which write
  // nothing and move every later byte to another place in its word. Cases
  // placed on a block's edge run only as they are.
  bool shifted;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

std::string run_of(std::size_t count, char c = 'a') { return std::string(count, c); }

using testing::records_of;
using testing_copy::converted;

class BlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTable, WritesTheValues) {
  const BlockCase &c = GetParam();
  const std::string expected = records_of(c.values);
  ASSERT_EQ(testing::model_records(c.bytes), expected) << "the model";
  for (const std::size_t fetch :
       {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{511}, kIoBlockSize}) {
    if (fetch == 1 && c.bytes.size() > 4096) {
      continue; // one read per byte of a whole block is slow and adds no edge
    }
    EXPECT_EQ(converted(c.bytes, fetch), expected) << "read size " << fetch;
  }
  for (std::size_t empty_lines = 1; c.shifted && empty_lines < 64; ++empty_lines) {
    EXPECT_EQ(converted(run_of(empty_lines, '\n') + c.bytes, kIoBlockSize), expected)
        << "after " << empty_lines << " empty lines";
  }
}

// A piece of 511 characters whose last is a digit, then the rest of its line.
std::string cut_line(char last, const std::string &rest) {
  return run_of(kMaxPieceLength - 1) + last + rest;
}

// A line whose first 511 characters end with the first block, the last a
// CR, and the line before it.
std::string line_to_block_edge() {
  return run_of(kIoBlockSize - kMaxPieceLength - 1) + "\n7" + run_of(kMaxPieceLength - 2) + "\r";
}

// A line of more than 511 characters that begins before the first part's
// end and ends after it: its first 511 go out at the part's end.
std::string line_over_part_edge(const std::string &line) {
  return run_of(kBitmapPartSize - kMaxPieceLength - 10) + "\n" + line;
}

// Returns n characters of lines without a digit, none longer than 100, so
// that what follows starts at n, after a line feed, and nothing before it
// is a long line.
std::string padding(std::size_t n) {
  std::string text;
  while (n - text.size() > 100) {
    text += run_of(99) + "\n";
  }
  if (text.size() < n) {
    text += run_of(n - text.size() - 1) + "\n";
  }
  return text;
}

// Returns text count times over.
std::string repeated(const std::string &text, std::size_t count) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) {
    all += text;
  }
  return all;
}

// A digit line whose line feed is at position at, and a digit line right
// after it.
BlockCase line_feed_at(const std::string &name, std::size_t at, bool shifted) {
  return {name, padding(at - 2) + "42\n7\n", {42, 7}, shifted};
}

// A line of length characters, then "3\n". Its digits: the first and the
// 201st characters; then the 301st, a zero byte, ends the first piece's
// digits (the 302nd and the piece's last are digits it hides); and where
// the line is longer than a piece, the second piece's first and last
// characters, which the zero byte does not reach.
BlockCase zero_byte_in_first_piece(std::size_t length) {
  std::string line = run_of(length);
  line[0] = '1';
  line[200] = '2';
  line[300] = '\0';
  line[301] = '9';
  line[std::min(length, kMaxPieceLength) - 1] = '8';
  Values values = {12};
  if (length > kMaxPieceLength) {
    line[kMaxPieceLength] = '6';
    values.push_back(6);
  }
  if (length > kMaxPieceLength + 1) {
    line[length - 1] = '7';
    values.back() = 67;
  }
  values.push_back(3);
  return {"ZeroByteInFirstPieceOfLine" + std::to_string(length), line + "\n3\n", values, true};
}

// The lines of long_lines().
constexpr std::size_t kLongLines = 300;

// Returns kLongLines lines of 520 to 919 characters, each with a digit 5 as
// its first character and its 513th, in the second piece.
std::string long_lines() {
  std::string text;
  for (std::size_t line = 0; line < kLongLines; ++line) {
    text += "5" + run_of(kMaxPieceLength) + "5" + run_of(7 + line * 37 % 400) + "\n";
  }
  return text;
}

const BlockCase kBlockCases[] = {
    // The worked window of docs/design.md, after a line open with a 7.
    {"DesignWorkedWindow",
     std::string("7"
                 "8\na1\n\n2\0"
                 "3\n\0"
                 "4\nx56",
                 17),
     {78, 1, 2, 56},
     true},
    {"LineAcrossWords", "ab1" + run_of(100) + "\n", {1}, true},
    {"DigitOnWordsLastBit", run_of(63) + "7\n", {7}, true},
    // The line after a line feed on a word's last bit has digits of its
    // own, not the line before's.
    {"LineAfterFeedOnLastBit", run_of(62) + "3\n" + "5\n", {3, 5}, true},
    {"NoDigitAfterDigitLine", "1\nxx\n" + run_of(70) + "\n2", {1, 2}, true},
    {"ZeroByteEndsTheDigits",
     std::string("12\0"
                 "34\n",
                 6),
     {12},
     true},
    {"ZeroByteFirst",
     std::string("\0"
                 "5\n6\n",
                 5),
     {6},
     true},
    {"ZeroByteInSecondWord",
     run_of(60) + "9" + run_of(5) + std::string(1, '\0') + "8\n",
     {9},
     true},
    {"TenDigitsMax", "4294967295\n", {kMaxValue}, true},
    {"TenDigitsPastMax", "4294967296\n", {kMaxValue}, true},
    {"TenDigitsUnderMax", "x4294967294y\n", {4294967294u}, true},
    {"DigitsAcrossWords", run_of(59) + "42949\n", {42949}, true},
    {"TenDigitsSplitByWords", run_of(59) + "42949" + run_of(20) + "67294\n", {4294967294u}, true},
    {"ElevenDigits", "12345678901\n", {kMaxValue}, true},
    {"ElevenDigitsSpread", "1a2b3c4d5e6f7g8h9i0j1\n", {kMaxValue}, true},
    {"ElevenWithLeadingZero", "04294967294\n", {4294967294u}, true},
    {"LeadingZerosSpread", "0 0 0" + run_of(70) + "0000042949 67294\n", {4294967294u}, true},
    {"LeadingZerosPastMax", "000004294967296\n", {kMaxValue}, true},
    {"OnlyZeros", run_of(30, '0') + "\n", {0}, true},
    // A line of one window ends at 32 characters in the 32-bit program, at
    // 64 in the 64-bit one; the fast path ends at 128 in both. The digits
    // are the line's first and last characters.
    {"LineOf32Characters", "1" + run_of(30) + "2\n", {12}, true},
    {"LineOf33Characters", "1" + run_of(31) + "2\n", {12}, true},
    {"LineOf64Characters", "1" + run_of(62) + "2\n", {12}, true},
    {"LineOf65Characters", "1" + run_of(63) + "2\n", {12}, true},
    {"LineOf128Characters", "1" + run_of(126) + "2\n", {12}, true},
    {"LineOf129Characters", "1" + run_of(127) + "2\n", {12}, true},
    {"LineOf128WithZeroByteAtItsEnd", "1" + run_of(125) + std::string(1, '\0') + "2\n", {1}, true},
    {"LineOf129WithLeadingZeros", "0000" + run_of(114) + "42949672950\n", {kMaxValue}, true},
    {"Line200", "3" + run_of(197) + "4\n", {34}, true},
    {"CutBeforeCrLf", cut_line('9', "\r\n4\n"), {9, 4}, true},
    // The CR is the 511th byte: folded with its LF, it ends a piece of 511;
    // cut on the bytes as read, it leaves the LF a piece of its own.
    {"CutBetweenCrAndLf", run_of(kMaxPieceLength - 2) + "9\r\n4\n", {9, 4}, true},
    {"CutAfterCrLf", run_of(kMaxPieceLength - 3) + "9\r\n4\n", {9, 4}, true},
    {"CutThenCrLf", cut_line('9', "1\r\n4\n"), {9, 1, 4}, true},
    {"DigitsBothSidesOfCut",
     "1" + run_of(kMaxPieceLength - 2) + "2" + "3" + run_of(300) + "4\n",
     {12, 34},
     true},
    {"LongLineWithoutDigits", run_of(2000) + "\n5", {5}, true},
    {"LastLineUnended", "7\n12", {7, 12}, true},
    {"Empty", "", {}, false},
    {"EndMarkAfterCr",
     "5\r\x1a"
     "6\n",
     {5},
     true},
    {"EndMarkAfterCrLf",
     "5\r\n\x1a"
     "6\n",
     {5},
     true},
    {"Utf16",
     std::string("\xff\xfe"
                 "1\0"
                 "2\0"
                 "\r\0"
                 "\n\0"
                 "3\0",
                 12),
     {12, 3},
     false},
    // Placed on the first part's edge; after empty lines, the lines just
    // cross it.
    {"LinePastPartEdge", line_over_part_edge("5" + run_of(550) + "\n6\n"), {5, 6}, true},
    {"LineDigitPastPartEdge", line_over_part_edge("5" + run_of(515) + "6\n"), {5, 6}, true},
    {"LineDigitBeforePartEdge", line_over_part_edge("5" + run_of(512) + "7\n"), {5, 7}, true},
    {"ShortLineOverPartEdge",
     run_of(kBitmapPartSize - 5) + "\n12" + run_of(10) + "34\n",
     {1234},
     true},
    // A part with no digit moves only the open line's start; this line
    // starts in such a part and ends in the next, cut after 511.
    {"LineFromPartWithoutDigits",
     "1\n" + run_of(2 * kBitmapPartSize - 102, '\n') + run_of(510) + "45\n",
     {1, 4, 5},
     true},
    {"EndMarkInLaterPart",
     "1\n" + run_of(kBitmapPartSize + 100, '\n') +
         "2\x1a"
         "3\n",
     {1, 2},
     true},
    // Placed on the first block's edge at the largest read size.
    {"CrLfSplitByBlockEdge", run_of(kIoBlockSize - 2) + "5\r\n6\n", {5, 6}, false},
    {"CutPieceEndsInCrAtBlockEdge", line_to_block_edge() + "\r\n8\n", {7, 8}, false},
    {"CutPieceEndsInCrThenOther", line_to_block_edge() + "\r9\n", {7, 9}, false},
    {"EndMarkAtBlockEdge",
     run_of(kIoBlockSize - 2) + "5\r\x1a"
                                "7\n",
     {5},
     false},
    {"LineAcrossBlockEdge",
     run_of(kIoBlockSize - 100) + "\n" + run_of(97) + "42" + run_of(90) + "1\n",
     {421},
     false},

    // Digit counts: none, one, and around ten and sixteen, with leading
    // zeros, whose values sit just under, at and over the largest.
    {"LineWithoutDigitsBetween", "1\nx y\n\n2\n", {1, 2}, true},
    {"OneDigitZero", "0\n", {0}, true},
    {"OneDigitAfterManyDigits", "123456789012345678\n7\n", {kMaxValue, 7}, true},
    {"ElevenWithLeadingZeroPastMax", "04294967296\n", {kMaxValue}, true},
    {"FifteenUnderMax", "000004294967294\n", {4294967294u}, true},
    {"FifteenPastMax", "000004294967296\n", {kMaxValue}, true},
    {"SixteenUnderMax", "0000004294967294\n", {4294967294u}, true},
    {"SixteenAtMax", "0000004294967295\n", {kMaxValue}, true},
    {"SixteenPastMax", "0000004294967296\n", {kMaxValue}, true},
    {"SixteenZeros", run_of(16, '0') + "\n", {0}, true},
    {"SixteenSignificant", "1000000000000000\n", {kMaxValue}, true},
    {"SeventeenUnderMax", "00000004294967294\n", {4294967294u}, true},
    {"SeventeenPastMax", "00000004294967296\n", {kMaxValue}, true},
    {"SeventeenZeros", run_of(17, '0') + "\n", {0}, true},
    {"SeventeenLastOne", run_of(16, '0') + "1\n", {1}, true},
    {"SeventeenFirstOne", "1" + run_of(16, '0') + "\n", {kMaxValue}, true},
    {"TwentyWithSmallValue", run_of(18, '0') + "42\n", {42}, true},
    {"LeadingZerosThenEleven", run_of(9, '0') + "10000000000\n", {kMaxValue}, true},
    {"LeadingZerosThenElevenPastMax", run_of(6, '0') + "42949672950\n", {kMaxValue}, true},
    {"FiftyUnderMax", run_of(40, '0') + "4294967294\n", {4294967294u}, true},
    {"SeventeenSpreadOverWindows", "0 0 0 0 0 0 0 4 2 9 4 9 6 7 2 9 4\n", {4294967294u}, true},
    {"SeventeenAcrossWords", run_of(55) + "00000004294967294\n", {4294967294u}, true},
    // Each line's digits are its own, whatever the line before held.
    {"ManyDigitLinesInARow",
     run_of(20, '9') + "\n" + run_of(19, '0') + "7\n0000004294967294\n5\n",
     {kMaxValue, 7, 4294967294u, 5},
     true},
    {"DigitLineAfterZeroByte", "12" + std::string(1, '\0') + "3456\n789\n", {12, 789}, true},
    {"ZeroByteAlone", std::string("\0\n5\n", 4), {5}, true},
    // A zero byte hides the digits after it up to its line's end, windows
    // later, in the block, across a part's edge and a block's; the line
    // after has its digits again.
    {"ZeroByteHidesWindowsOfDigits",
     std::string("5\0", 2) + repeated("9a", 150) + "\n7\n",
     {5, 7},
     true},
    {"ZeroByteFirstHidesWindowsOfDigits",
     std::string(1, '\0') + repeated("1234", 75) + "\n42\n",
     {42},
     true},
    {"ZeroByteHidesPastPartEdge",
     padding(kBitmapPartSize - 100) + std::string("3\0", 2) + run_of(200, '9') + "\n8\n",
     {3, 8},
     true},
    {"ZeroByteHidesPastBlockEdge",
     padding(kIoBlockSize - 100) + std::string("3\0", 2) + run_of(200, '9') + "\n8\n",
     {3, 8},
     false},
    // Line feeds of digit lines on window edges (32 and 64), part edges
    // and, as read in whole blocks, block edges; many digits over the last
    // two.
    line_feed_at("LineFeedAt31", 31, true),
    line_feed_at("LineFeedAt32", 32, true),
    line_feed_at("LineFeedAt33", 33, true),
    line_feed_at("LineFeedAt63", 63, true),
    line_feed_at("LineFeedAt64", 64, true),
    line_feed_at("LineFeedAt65", 65, true),
    line_feed_at("LineFeedBeforePartEdge", kBitmapPartSize - 1, true),
    line_feed_at("LineFeedAtPartEdge", kBitmapPartSize, true),
    line_feed_at("LineFeedAfterPartEdge", kBitmapPartSize + 1, true),
    line_feed_at("LineFeedBeforeBlockEdge", kIoBlockSize - 1, false),
    line_feed_at("LineFeedAtBlockEdge", kIoBlockSize, false),
    line_feed_at("LineFeedAfterBlockEdge", kIoBlockSize + 1, false),
    {"ManyDigitsOverPartEdge",
     padding(kBitmapPartSize - 10) + run_of(13, '0') + "4294967294\n5\n",
     {4294967294u, 5},
     true},
    {"ManyDigitsOverBlockEdge",
     padding(kIoBlockSize - 10) + run_of(13, '0') + "4294967294\n5\n",
     {4294967294u, 5},
     false},
    // 0x1A ends the text inside a line, in the middle of its digits, right
    // after a line feed, in a long line's second piece, after a zero byte.
    {"EndMarkInsideDigits",
     "12\x1a"
     "34\n5\n",
     {12},
     true},
    {"EndMarkAfterLineFeed",
     "12\n\x1a"
     "34\n",
     {12},
     true},
    {"EndMarkInSecondPiece",
     "1" + run_of(600) +
         "2\x1a"
         "3\n",
     {1, 2},
     true},
    {"EndMarkAfterZeroByte",
     std::string("1\0"
                 "2\x1a"
                 "3\n",
                 6),
     {1},
     true},
    // Runs of short digit lines over a part's edge: a line feed on every
    // place, two in a window's each step.
    {"OneDigitLines", repeated("1\n", 5000), Values(5000, 1), true},
    {"TwoDigitLines", repeated("12\n", 3000), Values(3000, 12), true},
    {"SixteenDigitLines", repeated("0000000000000042\n", 600), Values(600, 42), true},
    {"CrLfOneDigitLines", repeated("7\r\n", 3000), Values(3000, 7), true},
    // Long lines of many lengths, a digit in each piece, over the part
    // edges of blocks that begin with a line the block before left open.
    {"LongLinesOverPartEdges", long_lines(), Values(2 * kLongLines, 5), false},
    // CR LF lines: the CR is no digit and the pair one line end; a lone CR
    // is a character of its line.
    {"CrLfLines", "12\r\n\r\n34\r\n", {12, 34}, true},
    {"CrLfAfterSixteenDigits", "0000004294967294\r\n5\r\n", {4294967294u, 5}, true},
    {"LoneCrBetweenDigits", "1\r2\n3\r\n", {12, 3}, true},
};

// Lines around the length from which a converter may put lines apart
// (7 windows of 64 without a line feed, 15 of 32), through the 511 cut and past it.
std::vector<BlockCase> all_cases() {
  std::vector<BlockCase> cases(std::begin(kBlockCases), std::end(kBlockCases));
  for (std::size_t length = 448; length <= 520; ++length) {
    cases.push_back(zero_byte_in_first_piece(length));
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Edges, BlockTable, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<BlockCase> &info) {
                           return info.param.name;
                         });

} // namespace
} // namespace vostrel::VOSTREL_COPY
