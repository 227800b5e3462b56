#include "digit_stream.h"

#include "general_path.h"
#include "step_bits.h"

#include <cstdint>
#include <cstring>

namespace vostrel::VOSTREL_COPY {

namespace {

// The digit stream: a part's lines that begin and end in it are settled in
// two stages, with no branch per line that the predictor misses. The
// first, per window, keeps the values of the digits that count (those
// before a zero byte on their line) and a stop byte at the line feed of
// each line that holds one, compressed side by side into the stream; the
// second reads each line's value from the bytes between the stop before
// it and its own. A line of 512 characters or more, which makes more than
// one piece, has its stop too, but its record comes from the general
// path, through a side list.
constexpr char kStop = '\xFF';
// Readable bytes before the stream's first: a value is loaded as the 16
// bytes that end at its stop.
constexpr std::size_t kStreamFront = 64;
constexpr std::size_t kStreamRoom = kStreamFront + kWords * kBits + 2 * kWindowBytes;
// A window without a line feed, this many in a row, may belong to a line
// of more than one piece: one of 512 characters holds at least this many
// whole windows.
constexpr std::size_t kLongRun = (kMaxPieceLength + 1) / kBits - 1;
// The most lines of kLongRun windows a part's bitmaps hold.
constexpr std::size_t kMaxLongLines = kWords / kLongRun + 1;

// A line that takes the general path: its stop's place in the stream, and
// where it begins and ends (its line feed) in the part's text.
struct LongLine {
  std::size_t stop;
  std::size_t begin;
  std::size_t end;
};

// The stream bytes whose stops are found at a time, and read: the list of
// their places stays small, and in the cache with them.
constexpr std::size_t kStopChunk = 1024;
static_assert(kStopChunk % kWindowBytes == 0, "chunks are whole steps");

struct DigitStream {
  char bytes[kStreamRoom];
  // Where each stop of a chunk is in bytes: at most one per byte, and
  // each search writes up to a step's places.
  std::uint16_t stops[kStopChunk + kWindowBytes];
  LongLine long_lines[kMaxLongLines + 1];
};
static_assert(kStreamRoom < 0x10000, "a stop's place fits in 16 bits");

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

// The first pass: makes the bitmaps of text[from_word * kBits, size), a
// window at a time (make_word_bits), and the digit stream of the lines that
// begin after the part's first line feed and end before size; returns what
// it found. Up to the first window with a digit after that line feed only
// the bitmaps are made, so a part of lines without digits costs what the
// bitmaps cost.
// Not inlined, as convert_words is not: its loop keeps its carries and
// counts in registers only when it has them to itself.
} // namespace

[[gnu::noinline]] PartPass first_pass(const char *text, std::size_t from_word, std::size_t size) {
  const PartBits &bits = part_bits;
  DigitStream &stream = digit_stream;
  PartPass finds = {false, size, kStreamFront, 0};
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
      // one piece: its stop is set whatever its digits, and it goes on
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

namespace {

// Returns the place in digit_stream.bytes of each stop in [begin, end),
// in digit_stream.stops; returns how many.
std::size_t find_stops(std::size_t begin, std::size_t end) {
  DigitStream &stream = digit_stream;
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; i += kStep) {
    step::Bitmask found =
        step::to_bitmask(step::equal_lanes(step::load(stream.bytes + i), step::splat(kStop)));
    if (end - i < kStep) {
      found &= (step::Bitmask{1} << (end - i)) - 1;
    }
    count += step::compress_places(found, static_cast<std::uint16_t>(i), stream.stops + count);
  }
  return count;
}

// Returns whether the records of the lines of the digit stream up to end
// were written, the lines on the side list (long_count of them) by the
// general path from text; false once a write failed.
[[gnu::noinline]] bool write_stream(const char *text, std::size_t end, std::size_t long_count,
                                    NumberFileWriter &writer) {
  const DigitStream &stream = digit_stream;
  std::size_t next_long = 0;
  // No stop is at 0, before the stream.
  std::size_t long_stop = long_count != 0 ? stream.long_lines[0].stop : 0;
  std::size_t before = kStreamFront - 1; // the stop before the line's digits
  for (std::size_t chunk = kStreamFront; chunk < end; chunk += kStopChunk) {
    const std::size_t count =
        find_stops(chunk, end - chunk < kStopChunk ? end : chunk + kStopChunk);
    std::size_t line = 0;
    while (line < count) {
      if (writer.error != 0) {
        return false;
      }
      // As many records as the block has room for, the 4 bytes of each
      // stored whatever its value.
      const RecordSpace space = record_space(writer);
      const std::size_t batch_end = count - line < space.room ? count : line + space.room;
      unsigned char *out = space.at;
      for (; line < batch_end; ++line) {
        const std::size_t stop = stream.stops[line];
        if (stop == long_stop) {
          break;
        }
        const std::size_t digits = stop - before - 1;
        before = stop;
        std::uint64_t value = step::digit_bytes_value(stream.bytes + stop, digits);
        if (digits > 16) {
          // Leading zeros are the only way so many digits stay in range.
          std::size_t first = stop - digits;
          while (stream.bytes[first] == 0) {
            ++first;
          }
          value = stop - first > kMaxValueDigits
                      ? kMaxValue
                      : step::digit_bytes_value(stream.bytes + stop, stop - first);
        }
        // All ones where the value is over the limit: no branch to mispredict.
        const Value over = static_cast<Value>(0) - static_cast<Value>((value >> 32) != 0);
        const Value record = static_cast<Value>(value) | over;
        store_record(out, record);
        out += kRecordSize;
      }
      if (!add_records(writer, out)) {
        return false;
      }
      if (line < batch_end) {
        // A line of the side list, by the general path.
        const LongLine &long_line = stream.long_lines[next_long++];
        long_stop = next_long < long_count ? stream.long_lines[next_long].stop : 0;
        before = stream.stops[line++];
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
} // namespace

bool convert_part(const char *text, std::size_t from_word, std::size_t size, const PartPass &finds,
                  bool /*kept_zeros*/, std::size_t &line_start, BitWord & /*carry*/,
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

} // namespace vostrel::VOSTREL_COPY
