#include "general_path.h"

namespace vostrel::VOSTREL_COPY {

// The count of digits decides: more than ten significant ones clamp, and
// leading zeros only matter when there are more than ten digits in all, so
// only then is the text looked at for them.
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

} // namespace vostrel::VOSTREL_COPY
