/*
 * Works out the number file that a text converts to, in small steps that can also be called alone.
 * Bytes become characters, the text is cut at the first 0x1A, pieces are taken off in order, and
 * each piece with a digit gives one value of four bytes. The reader's position carries over from
 * piece to piece, while the piece buffer is overwritten.
 */
#include "reference_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vostrel::testing {

std::string model_characters(std::string_view bytes) {
  const bool little = bytes.substr(0, 2) == "\xFF\xFE";
  const bool big = bytes.substr(0, 2) == "\xFE\xFF";
  if (!little && !big) {
    return std::string(bytes);
  }
  std::string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    // The whole unit decides, not its bytes: little-endian 30 0A is 0x0A30 and becomes 0x80,
    // neither a digit nor a line feed.
    const unsigned unit = little ? first | second << 8 : first << 8 | second;
    units += unit < 0x80 ? static_cast<char>(unit) : '\x80';
  }
  return units;
}

ModelReader model_reader(std::string_view bytes) {
  std::string characters = model_characters(bytes);
  // Cut after decoding, so a 1A byte inside a wider unit does not end the text. Without a mark,
  // find returns npos and min keeps the full size.
  characters.resize(std::min(characters.size(), characters.find('\x1A')));
  return {characters, 0};
}

std::optional<std::size_t> read_piece(ModelReader &reader, PieceBuffer &piece) {
  const std::string &text = reader.characters;
  std::size_t count = 0;
  while (count < kMaxPieceLength && reader.position < text.size()) {
    char c = text[reader.position++];
    // The pair moves position by two but count by one, so it fits in a piece's last place. In CR
    // CR LF the first CR stays.
    if (c == '\r' && reader.position < text.size() && text[reader.position] == '\n') {
      c = '\n';
      ++reader.position;
    }
    piece[count++] = c;
    if (c == '\n') {
      break;
    }
  }
  if (count == 0) {
    return std::nullopt;
  }
  piece[count] = '\0';
  return count;
}

std::optional<Value> extract_value(const PieceBuffer &piece) {
  NumberBuffer digits = {};
  std::size_t count = 0;
  bool found = false;
  for (std::size_t i = 0; i < kPieceBufferSize && piece[i] != '\0' && piece[i] != '\n'; ++i) {
    const char c = piece[i];
    if (c < '0' || c > '9') {
      continue;
    }
    // Set before zeros are skipped, so 000 gives 0 and not none.
    found = true;
    // A piece may hold more digits than the buffer: leading zeros are left
    // out, as they never count, and so is every digit after the eleventh
    // that counts, as eleven already clamp.
    if ((count == 0 && c == '0') || count == kMaxValueDigits + 1) {
      continue;
    }
    digits[count++] = c;
  }
  if (!found) {
    return std::nullopt;
  }
  return convert_digits(digits);
}

Value convert_digits(const NumberBuffer &digits) {
  std::size_t first = 0;
  while (first < kNumberBufferSize && digits[first] == '0') {
    ++first;
  }
  std::uint64_t value = 0;
  for (std::size_t i = first; i < kNumberBufferSize && digits[i] != '\0'; ++i) {
    if (i - first == kMaxValueDigits) {
      return kMaxValue;
    }
    value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  }
  // Compared in 64 bits, before narrowing could drop high bits.
  return value > kMaxValue ? kMaxValue : static_cast<Value>(value);
}

std::vector<std::string> model_pieces(std::string_view bytes) {
  ModelReader reader = model_reader(bytes);
  std::vector<std::string> pieces;
  PieceBuffer piece;
  while (const std::optional<std::size_t> length = read_piece(reader, piece)) {
    // Passes the length, as a piece may hold zero bytes that would end a C string early.
    pieces.emplace_back(piece, *length);
  }
  return pieces;
}

std::optional<Value> model_value(std::string_view text) {
  PieceBuffer piece;
  const std::size_t length = std::min(text.size(), kMaxPieceLength);
  std::memcpy(piece, text.data(), length);
  piece[length] = '\0';
  return extract_value(piece);
}

std::string records_of(const std::vector<Value> &values) {
  std::string records;
  for (const Value value : values) {
    // Lowest byte first on any host: 258 gives 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      records += static_cast<char>(value >> shift);
    }
  }
  return records;
}

std::string model_records(std::string_view bytes) {
  ModelReader reader = model_reader(bytes);
  std::vector<Value> values;
  PieceBuffer piece;
  while (read_piece(reader, piece)) {
    // Tests that there is a value, not that it is nonzero: the lines "12, 7", "abc" and "0" give
    // 127 and 0.
    if (const std::optional<Value> value = extract_value(piece)) {
      values.push_back(*value);
    }
  }
  return records_of(values);
}

} // namespace vostrel::testing
