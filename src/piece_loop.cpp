#include "piece_loop.h"

#include "number_file.h"
#include "step_scan.h"
#include "text_piece_reader.h"

#include <cstdint>
#include <cstring>

// The block converter. The pieces of a block of characters are found from
// bitmaps, one bit per character, made a window of kBits at a time: line feeds,
// digits and zero bytes. Carriage returns need no look: the only one the
// CR LF rule folds is right before its line feed, which ends the piece
// anyway, and a CR is no digit; so pieces are cut on the characters as
// read, after each line feed and after 511 characters without one, and give
// the records that the folded text's pieces give. A cut that falls between
// such a CR and its LF leaves a piece of one LF, which writes nothing.
//
// Where the step compresses bytes (kMakesDigitStream), a part's lines are
// settled in two stages, a digit stream (make_stream, write_stream; see
// below). Elsewhere only lines that hold a digit are visited: per
// kBits-bit word, (~line_feeds + digits + carry) & line_feeds marks the
// line feeds that end a line with a digit, as the carry from the line's
// first digit runs up to its line feed; the carry out of the word says the
// open line holds one. Each such line's value comes from its digit bits,
// up to its first zero byte.
//
// The bitmaps are made a part of the block at a time, so that they and the
// part's text stay in the first-level cache; the bits of a line still open
// at a part's end (fewer than 511 characters, once its whole pieces have
// gone out) move to the front for the next part. The line not yet ended
// at a block's end moves in front of the next block (reader.room holds it).
namespace vostrel::VOSTREL_COPY {

namespace {

// A bitmap word: the machine's own width, as a 32-bit CPU takes two
// instructions for each shift, count and add of a 64-bit one.
using BitWord = std::uintptr_t;
constexpr std::size_t kBits = 8 * sizeof(BitWord);
constexpr std::size_t kPartBytes = kBitmapPartSize;
static_assert(kPartBytes % kBits == 0, "parts begin on a word");
// A part's words, those kept of the line open before it, and one to spare
// for window_at.
constexpr std::size_t kWords = (kCarryRoom + kBits + kPartBytes) / kBits + 2;
// The longest line the fast path takes, in windows of kBits characters:
// 128 characters, which hold nearly every line of a resource script.
constexpr std::size_t kFastPathWindows = 128 / kBits;

// The bitmaps of one part and of the line not yet ended before it.
struct PartBits {
  BitWord line_feeds[kWords];
  BitWord digits[kWords];
  BitWord zeros[kWords];
};

// Kept off the stack, as the reader and writer are.
PartBits part_bits;

// Returns the bits at and above bit from.
inline BitWord from_bit(BitWord bits, std::size_t from) { return bits & (~BitWord{0} << from); }

// Returns the position of the first set bit of bits[] in [begin, end), or end.
std::size_t first_bit(const BitWord *bits, std::size_t begin, std::size_t end) {
  for (std::size_t word = begin / kBits; word * kBits < end; ++word) {
    BitWord found = bits[word];
    if (word == begin / kBits) {
      found = from_bit(found, begin % kBits);
    }
    if (found != 0) {
      const std::size_t at = word * kBits + static_cast<std::size_t>(lowest_set(found));
      return at < end ? at : end;
    }
  }
  return end;
}

// Each digit is weighed by its own power of ten, so that the digits' sums
// do not wait on each other as value * 10 + digit would.
constexpr std::uint64_t kPowersOfTen[kMaxValueDigits] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Returns sum plus the digits of the word of text at base, weighed by the
// powers of ten below weight, which goes down by one for each.
template <typename Sum>
inline Sum weigh_digits(const char *text, std::size_t base, BitWord digits, std::size_t &weight,
                        Sum sum) {
  // Not unrolled: ten copies of it, in each place it is inlined, would
  // take a page of code more, which every run maps in.
#pragma GCC unroll 1
  for (; digits != 0; digits &= digits - 1) {
    const std::size_t at = base + lowest_set(digits);
    sum += static_cast<Sum>(text[at] - '0') * static_cast<Sum>(kPowersOfTen[--weight]);
  }
  return sum;
}

// Returns the value that the digits of a line spell, count of them in all
// and at most ten, given as the digit bits of its windows: kBits
// characters each from line on. Leading zeros add nothing, and ten digits
// fit in 64 bits before the clamp; on a 32-bit CPU up to nine are summed in
// 32 bits, which take one register there.
inline Value digits_value(const char *line, const BitWord *digits, std::size_t windows,
                          std::size_t count) {
  std::size_t weight = count;
  if (sizeof(BitWord) < sizeof(std::uint64_t) && count < kMaxValueDigits) {
    Value value = 0;
    for (std::size_t i = 0; i < windows; ++i) {
      value = weigh_digits<Value>(line, i * kBits, digits[i], weight, value);
    }
    return value;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < windows; ++i) {
    value = weigh_digits<std::uint64_t>(line, i * kBits, digits[i], weight, value);
  }
  return value > kMaxValue ? kMaxValue : static_cast<Value>(value);
}

// Returns the kBits bits of bits[] from position at on, the first lowest.
// The word after at's is read even where none of its bits is wanted, so
// every bitmap has a word to spare.
inline BitWord window_at(const BitWord *bits, std::size_t at) {
  const std::size_t word = at / kBits;
  const std::size_t shift = at % kBits;
  return (bits[word] >> shift) | ((bits[word + 1] << 1) << (kBits - 1 - shift));
}

// Returns whether the bits of a line of one window, relative to line,
// settle its value, and sets value to it; not when a zero byte or leading
// zeros leave it to write_piece. A bool and an out value, not an optional:
// this is every line's path, and the optional went through memory.
inline bool one_window_value(const char *line, BitWord digits, BitWord zeros, Value &value) {
  const std::size_t count = count_set(digits);
  if (zeros != 0 || (count > kMaxValueDigits && line[lowest_set(digits)] == '0')) {
    return false;
  }
  value = count <= kMaxValueDigits ? digits_value(line, &digits, 1, count) : kMaxValue;
  return true;
}

// Returns whether the bitmaps of the line text[begin, begin + length), more
// than one window and up to kFastPathWindows long, settle its value, and
// sets value to it, as one_window_value does; its zero bits are only looked
// at where any_zeros says the part holds a zero byte.
bool few_windows_value(const char *text, std::size_t begin, std::size_t length, bool any_zeros,
                       Value &value) {
  const PartBits &bits = part_bits;
  BitWord digits[kFastPathWindows];
  BitWord zeros = 0;
  std::size_t count = 0;
  const std::size_t windows = (length + kBits - 1) / kBits;
  for (std::size_t i = 0; i < windows; ++i) {
    const BitWord inside =
        i + 1 < windows ? ~BitWord{0} : ~BitWord{0} >> (windows * kBits - length);
    digits[i] = window_at(bits.digits, begin + i * kBits) & inside;
    if (any_zeros) {
      zeros |= window_at(bits.zeros, begin + i * kBits) & inside;
    }
    count += count_set(digits[i]);
  }
  if (zeros != 0) {
    return false;
  }
  if (count <= kMaxValueDigits) {
    value = digits_value(text + begin, digits, windows, count);
    return true;
  }
  std::size_t window = 0;
  while (digits[window] == 0) {
    ++window;
  }
  value = kMaxValue;
  return text[begin + window * kBits + lowest_set(digits[window])] != '0';
}

// Returns the bits of bitmap word number word that stand for [begin, end),
// positions relative to the word.
inline BitWord bits_in(BitWord bits, std::size_t word, std::size_t begin, std::size_t end) {
  if (word == begin / kBits) {
    bits = from_bit(bits, begin % kBits);
  }
  if ((word + 1) * kBits > end) {
    bits &= (BitWord{1} << (end % kBits)) - 1;
  }
  return bits;
}

// Writes the record of the piece text[begin, end) when it holds a digit
// before its first zero byte; returns false once a write failed. The count
// of digits decides: more than ten significant ones clamp, and leading
// zeros only matter when there are more than ten digits in all, so only
// then is the text looked at for them.
bool write_piece(const char *text, std::size_t begin, std::size_t end, NumberFileWriter &writer) {
  const PartBits &bits = part_bits;
  const std::size_t first_word = begin / kBits;
  std::size_t count = 0;
  end = first_bit(bits.zeros, begin, end);
  if (end == begin) {
    return true;
  }
  for (std::size_t word = first_word; word * kBits < end; ++word) {
    count += (count_set(bits_in(bits.digits[word], word, begin, end)));
  }
  if (count == 0) {
    return true;
  }
  std::size_t skip = 0; // leading zeros passed over, when they matter
  if (count > kMaxValueDigits) {
    for (std::size_t word = first_word; word * kBits < end && count > kMaxValueDigits; ++word) {
      BitWord digits = bits_in(bits.digits[word], word, begin, end);
      for (; digits != 0 && count > kMaxValueDigits; digits &= digits - 1) {
        const std::size_t at = word * kBits + static_cast<std::size_t>(lowest_set(digits));
        if (text[at] != '0') {
          return write_value_record(writer, kMaxValue);
        }
        skip = at + 1;
        --count;
      }
    }
  }
  std::uint64_t value = 0;
  std::size_t weight = count;
  const std::size_t from = skip > begin ? skip : begin;
  for (std::size_t word = from / kBits; word * kBits < end; ++word) {
    value = weigh_digits<std::uint64_t>(text, word * kBits,
                                        bits_in(bits.digits[word], word, from, end), weight, value);
  }
  return write_value_record(writer, value > kMaxValue ? kMaxValue : static_cast<Value>(value));
}

// Writes the records of text[begin, end), cut into pieces of 511 characters.
bool write_pieces(const char *text, std::size_t begin, std::size_t end, NumberFileWriter &writer) {
  for (; begin < end; begin += kMaxPieceLength) {
    const std::size_t piece_end = end - begin > kMaxPieceLength ? begin + kMaxPieceLength : end;
    if (!write_piece(text, begin, piece_end, writer)) {
      return false;
    }
  }
  return true;
}

// What the text of a part holds besides line feeds and digits.
struct PartFinds {
  bool digits;    // a digit
  bool zeros;     // a zero byte
  bool end_marks; // a 0x1A, or more than one
};

// Makes the bitmaps of word number word of text, up to size, the bits from
// size on clear, and returns them; marks gains its 0x1A bits.
inline WindowBits<BitWord> make_word_bits(const char *text, std::size_t word, std::size_t size,
                                          BitWord &marks) {
  PartBits &bits = part_bits;
  // Zero bytes and 0x1A are rare: only a window that holds some is looked
  // at again, bit by bit, for them.
  step::Lanes odd = step::no_lanes();
  WindowBits<BitWord> window = window_bits<BitWord, false>(text + word * kBits, odd);
  if (step::any(odd)) {
    window = window_bits<BitWord, true>(text + word * kBits, odd);
    if (size - word * kBits < kBits) {
      const BitWord inside = (BitWord{1} << (size % kBits)) - 1;
      window.line_feeds &= inside;
      window.digits &= inside;
      window.zeros &= inside;
      window.marks &= inside;
    }
    marks |= window.marks;
  } else if (size - word * kBits < kBits) {
    // The zero and mark bits are clear here, and are left alone: masking
    // them too costs this loop more than the branch.
    const BitWord inside = (BitWord{1} << (size % kBits)) - 1;
    window.line_feeds &= inside;
    window.digits &= inside;
  }
  bits.line_feeds[word] = window.line_feeds;
  bits.digits[word] = window.digits;
  bits.zeros[word] = window.zeros;
  return window;
}

// Makes the bitmaps of text[from_word * kBits, size), the bits from size on
// clear; returns what else they found.
[[maybe_unused]] PartFinds make_bits(const char *text, std::size_t from_word, std::size_t size) {
  BitWord digits = 0;
  BitWord zeros = 0;
  BitWord marks = 0;
  for (std::size_t word = from_word; word * kBits < size; ++word) {
    const WindowBits<BitWord> window = make_word_bits(text, word, size, marks);
    zeros |= window.zeros;
    digits |= window.digits;
  }
  return {digits != 0, zeros != 0, marks != 0};
}

// Returns the position after the last line feed of the words from
// from_word up to size, or line_start where they hold none.
std::size_t after_last_line_feed(std::size_t from_word, std::size_t size, std::size_t line_start) {
  for (std::size_t word = (size + kBits - 1) / kBits; word-- > from_word;) {
    if (const BitWord line_feeds = part_bits.line_feeds[word]) {
      return word * kBits + static_cast<std::size_t>(past_highest_set(line_feeds));
    }
  }
  return line_start;
}

// Moves the bits of the words from word from on to the front; returns
// whether they hold a zero byte.
bool keep_bits(std::size_t from, std::size_t end) {
  PartBits &bits = part_bits;
  BitWord zeros = 0;
  for (std::size_t word = from; word < end; ++word) {
    bits.line_feeds[word - from] = bits.line_feeds[word];
    bits.digits[word - from] = bits.digits[word];
    bits.zeros[word - from] = bits.zeros[word];
    zeros |= bits.zeros[word];
  }
  return zeros != 0;
}

// Writes the records of the lines with a digit that end in text[from_word
// * kBits, size), whose bitmaps begin at text, and hold a zero byte only
// where any_zeros says so; line_start and carry go on from the words
// before. Returns false once a write failed.
// Not inlined into convert_pieces, where it would share the registers with
// the block's loop and spill them.
// Unused in the copies that make a digit stream, and the other way round
// for convert_part.
[[gnu::noinline, maybe_unused]] bool convert_words(const char *text, std::size_t from_word,
                                                   std::size_t size, bool any_zeros,
                                                   std::size_t &line_start_, BitWord &carry_,
                                                   NumberFileWriter &writer) {
  const PartBits &bits = part_bits;
  // Kept in locals: the record stores may alias the references.
  std::size_t line_start = line_start_;
  BitWord carry = carry_;
  for (std::size_t word = from_word; word * kBits < size; ++word) {
    // Loaded once: the record stores may alias anything, and would make
    // the compiler load it again for every line.
    const BitWord line_feeds = bits.line_feeds[word];
    const BitWord digit_bits = bits.digits[word];
    const BitWord not_line_feeds = ~line_feeds;
    const BitWord sum = not_line_feeds + digit_bits;
    const BitWord total = sum + carry;
    carry = (sum < not_line_feeds) | (total < sum);
    for (BitWord ends = total & line_feeds; ends != 0; ends &= ends - 1) {
      const std::size_t bit = static_cast<std::size_t>(lowest_set(ends));
      const BitWord below = (ends & (~ends + 1)) - 1; // the bits before the line feed
      const BitWord before = line_feeds & below;
      const std::size_t end = word * kBits + bit; // the line feed
      std::size_t begin = line_start;
      Value value = 0;
      if (before != 0) {
        // Most lines start in the word they end in: their bits are the
        // word's own, between the two line feeds.
        const std::size_t start = static_cast<std::size_t>(past_highest_set(before));
        const BitWord inside = below & (~BitWord{0} << start);
        if (one_window_value(text + word * kBits, digit_bits & inside,
                             any_zeros ? bits.zeros[word] & inside : 0, value)) {
          if (!write_value_record(writer, value)) {
            return false;
          }
          continue;
        }
        begin = word * kBits + start;
      } else if (end - begin <= kBits) {
        // A line of one window, from its first character.
        const BitWord inside = ~BitWord{0} >> (kBits - (end - begin));
        if (one_window_value(text + begin, window_at(bits.digits, begin) & inside,
                             any_zeros ? window_at(bits.zeros, begin) & inside : 0, value)) {
          if (!write_value_record(writer, value)) {
            return false;
          }
          continue;
        }
      } else if (end - begin <= kFastPathWindows * kBits) {
        if (few_windows_value(text, begin, end - begin, any_zeros, value)) {
          if (!write_value_record(writer, value)) {
            return false;
          }
          continue;
        }
      }
      const bool written = end + 1 - begin <= kMaxPieceLength
                               ? write_piece(text, begin, end + 1, writer)
                               : write_pieces(text, begin, end + 1, writer);
      if (!written) {
        return false;
      }
    }
    if (line_feeds != 0) {
      line_start = word * kBits + past_highest_set(line_feeds);
    }
  }
  line_start_ = line_start;
  carry_ = carry;
  return true;
}

// The digit stream: a part's lines that begin and end in it are settled in
// two stages, with no branch per line that the predictor misses. The
// first, per window, keeps the values of the digits that count (those
// before a zero byte on their line) and a marker byte at the line feed of
// each line that holds one, compressed side by side into the stream; the
// second reads each line's value from the bytes between the marker before
// it and its own. A line of 512 characters or more, which makes more than
// one piece, has its marker too, but its record comes from the general
// path, through a side list.
constexpr char kMarker = '\xFF';
// Readable bytes before the stream's first: a value is loaded as the 16
// bytes that end at its marker.
constexpr std::size_t kStreamFront = 64;
constexpr std::size_t kStreamRoom = kStreamFront + kWords * kBits + 2 * kWindowBytes;
// A window without a line feed, this many in a row, may belong to a line
// of more than one piece: one of 512 characters holds at least this many
// whole windows.
constexpr std::size_t kLongRun = (kMaxPieceLength + 1) / kBits - 1;
// The most lines of kLongRun windows a part's bitmaps hold.
constexpr std::size_t kMaxLongLines = kWords / kLongRun + 1;

// A line that takes the general path: its marker's place in the stream, and
// where it begins and ends (its line feed) in the part's text.
struct LongLine {
  std::size_t marker;
  std::size_t begin;
  std::size_t end;
};

// The stream bytes whose markers are found at a time, and read: the list of
// their places stays small, and in the cache with them.
constexpr std::size_t kMarkerChunk = 1024;
static_assert(kMarkerChunk % kWindowBytes == 0, "chunks are whole steps");

struct DigitStream {
  char bytes[kStreamRoom];
  // Where each marker of a chunk is in bytes: at most one per byte, and
  // each search writes up to a step's places.
  std::uint16_t markers[kMarkerChunk + kWindowBytes];
  LongLine long_lines[kMaxLongLines + 1];
};
static_assert(kStreamRoom < 0x10000, "a marker's place fits in 16 bits");

// Kept off the stack, as the reader and writer are.
DigitStream digit_stream;

// The bits of a step's bytes in a Bitmask, which may be wider.
constexpr step::Bitmask kStepBits =
    kStep >= 8 * sizeof(step::Bitmask)
        ? ~step::Bitmask{0}
        : (step::Bitmask{1} << (kStep % (8 * sizeof(step::Bitmask)))) - 1;

// Returns a + b + carry, and sets carry to the carry out.
inline BitWord add_carrying(BitWord a, BitWord b, BitWord &carry) {
  BitWord sum;
  BitWord total;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &total);
  carry = static_cast<BitWord>(first | second);
  return total;
}

// What the first stage found in a part.
struct StreamFinds {
  bool end_marks;         // a 0x1A, or more than one
  std::size_t first_end;  // the part's first line feed, or its size where it holds none
  std::size_t end;        // the stream's end in digit_stream.bytes
  std::size_t long_count; // the lines on the side list
};

// The line still open before a word: whether it holds a zero byte, and
// the whole windows without a line feed it spans.
struct OpenLine {
  bool zero;
  std::size_t run;
};

// Returns the line open before word number word, which began in an earlier
// word, after a line feed.
OpenLine open_line_before(std::size_t word) {
  const PartBits &bits = part_bits;
  OpenLine line = {false, 0};
  while (bits.line_feeds[--word] == 0) {
    line.zero = line.zero || bits.zeros[word] != 0;
    ++line.run;
  }
  const std::size_t start = past_highest_set(bits.line_feeds[word]);
  line.zero = line.zero || (start < kBits && from_bit(bits.zeros[word], start) != 0);
  return line;
}

// Makes the bitmaps of text[from_word * kBits, size), as make_bits does, and
// the digit stream of the lines that begin after the part's first line feed
// and end before size; returns what it found. Up to the first window with
// a digit after that line feed only the bitmaps are made, so a part of
// lines without digits costs what make_bits costs.
// Not inlined, as convert_words is not: its loop keeps its carries and
// counts in registers only when it has them to itself.
[[gnu::noinline, maybe_unused]] StreamFinds make_stream(const char *text, std::size_t from_word,
                                                        std::size_t size) {
  const PartBits &bits = part_bits;
  DigitStream &stream = digit_stream;
  StreamFinds finds = {false, size, kStreamFront, 0};
  BitWord marks = 0;
  std::size_t word = from_word;
  WindowBits<BitWord> window = {0, 0, 0, 0};
  // The bits after the part's first line feed, in the word at hand.
  BitWord after_first = 0;
  for (; word * kBits < size; ++word) {
    window = make_word_bits(text, word, size, marks);
    if (finds.first_end == size) {
      if (window.line_feeds == 0) {
        continue;
      }
      finds.first_end = word * kBits + lowest_set(window.line_feeds);
      after_first = (~BitWord{0} << (finds.first_end % kBits)) << 1;
    } else {
      after_first = ~BitWord{0};
    }
    if ((window.digits & after_first) != 0) {
      break;
    }
  }
  finds.end_marks = marks != 0;
  if (word * kBits >= size) {
    return finds;
  }

  char *out = stream.bytes + kStreamFront;
  std::size_t longs = 0;
  // The line still open: a zero byte came before on it (kill), it holds a
  // digit that counts (carry), and the windows without a line feed in a row
  // before (run). Up to here it held no digit; it began after first_end,
  // in an earlier word or in this one.
  const OpenLine open =
      word != finds.first_end / kBits ? open_line_before(word) : OpenLine{false, 0};
  BitWord kill = open.zero ? 1 : 0;
  BitWord carry = 0;
  std::size_t run = open.run;
  BitWord line_feeds = window.line_feeds & after_first;
  BitWord digits = window.digits & after_first;
  BitWord zeros = window.zeros & after_first;
  for (;;) {
    const BitWord others = ~line_feeds;
    // From each zero byte the sum's carry runs up to the line's line feed,
    // clearing the digits on its way; from each digit that is left, it
    // runs up to the line feed and sets it.
    const BitWord live = digits & add_carrying(others, zeros, kill);
    BitWord ends = add_carrying(others, live, carry) & line_feeds;
    // One test, of arithmetic: as two, GCC branches on every window's line
    // feeds, which no predictor foresees.
    const BitWord long_ends = line_feeds & (BitWord{0} - static_cast<BitWord>(run >= kLongRun));
    if (long_ends != 0) {
      // The window's first line feed ends a line that may hold more than
      // one piece: its marker is set whatever its digits, and it goes on
      // the side list. The line feed before it is in an earlier word (the
      // one at first_end at the latest), as the words between hold none.
      const BitWord first = long_ends & (~long_ends + 1);
      ends |= first;
      std::size_t before = word - 1;
      while (bits.line_feeds[before] == 0) {
        --before;
      }
      stream.long_lines[longs++] = {static_cast<std::size_t>(out - stream.bytes) +
                                        count_set((live | ends) & (first - 1)),
                                    before * kBits + past_highest_set(bits.line_feeds[before]),
                                    word * kBits + lowest_set(first)};
    }
    run = (run + 1) * static_cast<std::size_t>(line_feeds == 0);
    const BitWord keep = live | ends;
    for (std::size_t i = 0; i < kBits; i += kStep) {
      out = step::compress_digits(text + word * kBits + i,
                                  static_cast<step::Bitmask>(keep >> i) & kStepBits, out);
    }
    if (++word * kBits >= size) {
      break;
    }
    window = make_word_bits(text, word, size, marks);
    line_feeds = window.line_feeds;
    digits = window.digits;
    zeros = window.zeros;
  }
  finds.end_marks = marks != 0;
  finds.end = static_cast<std::size_t>(out - stream.bytes);
  finds.long_count = longs;
  return finds;
}

// Returns the place in digit_stream.bytes of each marker in [begin, end),
// in digit_stream.markers; returns how many.
std::size_t find_markers(std::size_t begin, std::size_t end) {
  DigitStream &stream = digit_stream;
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; i += kStep) {
    step::Bitmask found =
        step::to_bitmask(step::equal_lanes(step::load(stream.bytes + i), step::splat(kMarker)));
    if (end - i < kStep) {
      found &= (step::Bitmask{1} << (end - i)) - 1;
    }
    count += step::compress_places(found, static_cast<std::uint16_t>(i), stream.markers + count);
  }
  return count;
}

// Writes value at out, 4 bytes, the lowest first: a single store where the
// CPU's order is that one, as the compiler does not see it in the bytes.
inline void store_little_endian(unsigned char *out, Value value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap32(value);
#endif
  std::memcpy(out, &value, sizeof value);
}

// Returns whether the records of the lines of the digit stream up to end
// were written, the lines on the side list (long_count of them) by the
// general path from text; false once a write failed.
[[gnu::noinline]] bool write_stream(const char *text, std::size_t end, std::size_t long_count,
                                    NumberFileWriter &writer) {
  const DigitStream &stream = digit_stream;
  std::size_t next_long = 0;
  // No marker is at 0, before the stream.
  std::size_t long_marker = long_count != 0 ? stream.long_lines[0].marker : 0;
  std::size_t before = kStreamFront - 1; // the marker before the line's digits
  for (std::size_t chunk = kStreamFront; chunk < end; chunk += kMarkerChunk) {
    const std::size_t count =
        find_markers(chunk, end - chunk < kMarkerChunk ? end : chunk + kMarkerChunk);
    std::size_t line = 0;
    while (line < count) {
      if (writer.error != 0) {
        return false;
      }
      // As many records as the block has room for, the 4 bytes of each
      // stored whatever its value.
      const std::size_t room = (sizeof writer.block - writer.fill) / 4;
      const std::size_t batch_end = count - line < room ? count : line + room;
      unsigned char *out = writer.block + writer.fill;
      for (; line < batch_end; ++line) {
        const std::size_t marker = stream.markers[line];
        if (marker == long_marker) {
          break;
        }
        const std::size_t digits = marker - before - 1;
        before = marker;
        std::uint64_t value = step::digits_value(stream.bytes + marker, digits);
        if (digits > 16) {
          // Leading zeros are the only way so many digits stay in range.
          std::size_t first = marker - digits;
          while (stream.bytes[first] == 0) {
            ++first;
          }
          value = marker - first > kMaxValueDigits
                      ? kMaxValue
                      : step::digits_value(stream.bytes + marker, marker - first);
        }
        // All ones where the value is over the limit: no branch to mispredict.
        const Value over = static_cast<Value>(0) - static_cast<Value>((value >> 32) != 0);
        const Value record = static_cast<Value>(value) | over;
        store_little_endian(out, record);
        out += 4;
      }
      writer.fill = static_cast<std::size_t>(out - writer.block);
      // A full block goes out at once, as write_value_record sends it.
      if (writer.fill == sizeof writer.block && !write_block(writer)) {
        return false;
      }
      if (line < batch_end) {
        // A line of the side list, by the general path.
        const LongLine &long_line = stream.long_lines[next_long++];
        long_marker = next_long < long_count ? stream.long_lines[next_long].marker : 0;
        before = stream.markers[line++];
        if (!write_pieces(text, long_line.begin, long_line.end + 1, writer)) {
          return false;
        }
      }
    }
  }
  return writer.error == 0;
}

// Writes the records of the lines that end in the part's text from word
// from_word on up to size, whose first stage found finds: the one that
// began before, by the general path, then the rest from the digit stream.
// line_start goes on from the part before. Returns false once a write
// failed.
[[maybe_unused]] bool convert_part(const char *text, std::size_t from_word, std::size_t size,
                                   const StreamFinds &finds, bool /*kept_zeros*/,
                                   std::size_t &line_start, BitWord & /*carry*/,
                                   NumberFileWriter &writer) {
  if (finds.first_end == size) {
    return true; // the line goes on
  }
  if (!write_pieces(text, line_start, finds.first_end + 1, writer)) {
    return false;
  }
  line_start = finds.first_end + 1;
  if (finds.end != kStreamFront && !write_stream(text, finds.end, finds.long_count, writer)) {
    return false;
  }
  line_start = after_last_line_feed(from_word, size, line_start);
  return true;
}

// Writes the records of the lines with a digit that end in the part's text
// from word from_word on up to size, as convert_words does, whose bitmaps
// make_bits made (finds); kept_zeros says whether the bits kept of the line
// before hold a zero byte. Returns false once a write failed.
[[maybe_unused]] bool convert_part(const char *text, std::size_t from_word, std::size_t size,
                                   const PartFinds &finds, bool kept_zeros, std::size_t &line_start,
                                   BitWord &carry, NumberFileWriter &writer) {
  if (!finds.digits && carry == 0) {
    // No line that ends here holds a digit (empty lines, say): only the
    // open line's start moves on.
    line_start = after_last_line_feed(from_word, size, line_start);
    return true;
  }
  return convert_words(text, from_word, size, finds.zeros || kept_zeros, line_start, carry, writer);
}

// Returns whether text[begin, end) of the part holds a digit.
[[maybe_unused]] bool holds_digit(std::size_t begin, std::size_t end) {
  for (std::size_t word = begin / kBits; word * kBits < end; ++word) {
    if (bits_in(part_bits.digits[word], word, begin, end) != 0) {
      return true;
    }
  }
  return false;
}

} // namespace

void convert_pieces() {
  TextPieceReader &reader = run_reader;
  NumberFileWriter &writer = run_writer;
  std::size_t carried = 0;
  for (;;) {
    const bool read = read_block(reader);
    if (reader.error != 0) {
      return; // a failed read drops the piece it interrupted
    }
    std::size_t size = carried + (read ? reader.length : 0);
    char *const text = block_of(reader) - carried;
    bool last = !read || reader.at_end;

    // The bitmaps' first bit is text[base]; line_start counts from there.
    std::size_t base = 0;
    std::size_t line_start = 0;
    BitWord carry = 0;
    bool kept_zeros = false;
    for (std::size_t part = 0; part < size; part += kPartBytes) {
      if (part != 0) {
        // The open line's whole pieces go out, as they would at the block's
        // end, and what is left of it keeps its bits, whole words of them.
        const std::size_t part_at = part - base;
        if (part_at - line_start >= kMaxPieceLength) {
          for (; part_at - line_start >= kMaxPieceLength; line_start += kMaxPieceLength) {
            if (!write_piece(text + base, line_start, line_start + kMaxPieceLength, writer)) {
              return;
            }
          }
          // The carry said whether the line held a digit; now, what is left.
          // The digit stream keeps no carry between parts.
          if constexpr (!step::kMakesDigitStream) {
            carry = holds_digit(line_start, part_at) ? 1 : 0;
          }
        }
        const std::size_t kept = line_start / kBits;
        kept_zeros = keep_bits(kept, part_at / kBits);
        base += kept * kBits;
        line_start -= kept * kBits;
      }
      std::size_t part_end = size - part < kPartBytes ? size : part + kPartBytes;
      // The part's bitmaps, and with them the digit stream where the copy
      // makes one.
      const auto first_pass = [&](std::size_t end) {
        if constexpr (step::kMakesDigitStream) {
          return make_stream(text + base, (part - base) / kBits, end - base);
        } else {
          return make_bits(text + base, (part - base) / kBits, end - base);
        }
      };
      auto finds = first_pass(part_end);
      // A 0x1A cuts the block and ends the input at the part's first one;
      // the part's first pass is made again up to it. What was carried
      // holds none.
      if (finds.end_marks && cut_at_end_mark(reader, part > carried ? part - carried : 0)) {
        size = carried + reader.length;
        last = true;
        part_end = size < part_end ? size : part_end;
        finds = first_pass(part_end);
      }
      if (!convert_part(text + base, (part - base) / kBits, part_end - base, finds, kept_zeros,
                        line_start, carry, writer)) {
        return;
      }
    }

    const char *const rest = text + base;
    const std::size_t rest_size = size - base;
    if (last) {
      write_pieces(rest, line_start, rest_size, writer);
      return;
    }
    // The open line's whole pieces go out now, as the piece reader gives
    // them before it reads on; but a piece whose last character is a CR
    // waits, as the piece reader must read on to see whether a LF makes
    // the pair. Either way its digits are the same; what waits is which
    // records a failed read leaves written.
    std::size_t begin = line_start;
    while (rest_size - begin > kMaxPieceLength ||
           (rest_size - begin == kMaxPieceLength && rest[rest_size - 1] != '\r')) {
      if (!write_piece(rest, begin, begin + kMaxPieceLength, writer)) {
        return;
      }
      begin += kMaxPieceLength;
    }
    carried = rest_size - begin;
    // A step at a time, forwards: the line moves down (by the block's
    // length, maybe less than a step), so each step is loaded before any
    // store reaches it. The last step may run into the block, which the
    // next read fills.
    char *const moved = block_of(reader) - carried;
    for (std::size_t i = 0; i < carried; i += kStep) {
      copy_step(moved + i, rest + begin + i);
    }
  }
}

} // namespace vostrel::VOSTREL_COPY
