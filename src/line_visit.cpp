#include "line_visit.h"

#include "general_path.h"
#include "step_bits.h"

#include <cstdint>

namespace vostrel::VOSTREL_COPY {

namespace {

// The longest line the fast path takes, in windows of kBits characters:
// 128 characters, which hold nearly every line of a resource script.
constexpr std::size_t kFastPathWindows = 128 / kBits;

// Returns the value that the digits of a line spell, count of them in all
// and at most ten, given as the digit bits of its windows: kBits
// characters each from line on. Leading zeros add nothing, and ten digits
// fit in 64 bits before the clamp; on a 32-bit CPU up to nine are summed in
// 32 bits, which take one register there.
inline Value digit_bits_value(const char *line, const BitWord *digits, std::size_t windows,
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

// Returns whether the bits of a line of one window, relative to line,
// settle its value, and sets value to it; not when a zero byte or leading
// zeros leave it to write_piece. A bool and an out value, not an optional:
// this is every line's path, and the optional went through memory.
inline bool one_window_value(const char *line, BitWord digits, BitWord zeros, Value &value) {
  const std::size_t count = count_set(digits);
  if (zeros != 0 || (count > kMaxValueDigits && line[lowest_set(digits)] == '0')) {
    return false;
  }
  value = count <= kMaxValueDigits ? digit_bits_value(line, &digits, 1, count) : kMaxValue;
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
    value = digit_bits_value(text + begin, digits, windows, count);
    return true;
  }
  std::size_t window = 0;
  while (digits[window] == 0) {
    ++window;
  }
  value = kMaxValue;
  return text[begin + window * kBits + lowest_set(digits[window])] != '0';
}

// Writes the records of the lines with a digit that end in text[from_word
// * kBits, size), whose bitmaps begin at text, and hold a zero byte only
// where any_zeros says so; line_start and carry go on from the words
// before. Returns false once a write failed.
// Not inlined into convert_pieces, where it would share the registers with
// the block's loop and spill them.
[[gnu::noinline]] bool convert_words(const char *text, std::size_t from_word, std::size_t size,
                                     bool any_zeros, std::size_t &line_start_, BitWord &carry_,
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

} // namespace

// Not inline: the driver calls it in two places, and inlined there it made
// the baseline copy's code 5 % larger (a fifth on s390x) and no faster.
PartPass first_pass(const char *text, std::size_t from_word, std::size_t size) {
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

bool convert_part(const char *text, std::size_t from_word, std::size_t size, const PartPass &finds,
                  bool kept_zeros, std::size_t &line_start, BitWord &carry,
                  NumberFileWriter &writer) {
  if (!finds.digits && carry == 0) {
    // No line that ends here holds a digit (empty lines, say): only the
    // open line's start moves on.
    line_start = after_last_line_feed(from_word, size, line_start);
    return true;
  }
  return convert_words(text, from_word, size, finds.zeros || kept_zeros, line_start, carry, writer);
}

BitWord open_line_carry(std::size_t begin, std::size_t end) {
  for (std::size_t word = begin / kBits; word * kBits < end; ++word) {
    if (bits_in(part_bits.digits[word], word, begin, end) != 0) {
      return 1;
    }
  }
  return 0;
}

} // namespace vostrel::VOSTREL_COPY
