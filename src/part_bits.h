#pragma once

#include "core_copy.h"
#include "step_scan.h"

#include <cstddef>
#include <cstdint>

// The part's bitmaps, one bit per character: line feeds, digits and zero
// bytes, made a window of kBits characters at a time, and the few words of
// bit work on them that every way to a part's lines shares. The bitmaps
// are made a part of the block at a time, so that they and the part's text
// stay in the first-level cache; the bits of a line still open at a
// part's end (fewer than 511 characters, once its whole pieces have gone
// out) move to the front for the next part. Everything here is inline, as
// each use sits in a loop over the part's words, in every build type.
namespace vostrel::VOSTREL_COPY {

// A bitmap word: the machine's own width, as a 32-bit CPU takes two
// instructions for each shift, count and add of a 64-bit one.
using BitWord = std::uintptr_t;
inline constexpr std::size_t kBits = 8 * sizeof(BitWord);
inline constexpr std::size_t kPartBytes = kBitmapPartSize;
static_assert(kPartBytes % kBits == 0, "parts begin on a word");
// A part's words, those kept of the line open before it, and one to spare
// for window_at.
inline constexpr std::size_t kWords = (kCarryRoom + kBits + kPartBytes) / kBits + 2;
// The bitmaps of one part and of the line not yet ended before it.
struct PartBits {
  BitWord line_feeds[kWords];
  BitWord digits[kWords];
  BitWord zeros[kWords];
};

// Kept off the stack, as the reader and writer are; made in piece_loop.cpp.
extern PartBits part_bits;

// Returns the bits at and above bit from.
inline BitWord from_bit(BitWord bits, std::size_t from) { return bits & (~BitWord{0} << from); }

// Returns the position of the first set bit of bits[] in [begin, end), or end.
inline std::size_t first_bit(const BitWord *bits, std::size_t begin, std::size_t end) {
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

// Returns the kBits bits of bits[] from position at on, the first lowest.
// The word after at's is read even where none of its bits is wanted, so
// every bitmap has a word to spare.
inline BitWord window_at(const BitWord *bits, std::size_t at) {
  const std::size_t word = at / kBits;
  const std::size_t shift = at % kBits;
  return (bits[word] >> shift) | ((bits[word + 1] << 1) << (kBits - 1 - shift));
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

// Returns the position after the last line feed of the words from
// from_word up to size, or line_start where they hold none.
inline std::size_t after_last_line_feed(std::size_t from_word, std::size_t size,
                                        std::size_t line_start) {
  for (std::size_t word = (size + kBits - 1) / kBits; word-- > from_word;) {
    if (const BitWord line_feeds = part_bits.line_feeds[word]) {
      return word * kBits + static_cast<std::size_t>(past_highest_set(line_feeds));
    }
  }
  return line_start;
}

// Moves the bits of the words from word from on to the front; returns
// whether they hold a zero byte.
inline bool keep_bits(std::size_t from, std::size_t end) {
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

} // namespace vostrel::VOSTREL_COPY
