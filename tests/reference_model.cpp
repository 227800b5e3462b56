#include "reference_model.h"

#include <cstdint>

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
    const unsigned unit = little ? first | second << 8 : first << 8 | second;
    units += unit < 0x80 ? static_cast<char>(unit) : '\x80';
  }
  return units;
}

std::vector<std::string> model_pieces(std::string_view bytes) {
  const std::string characters = model_characters(bytes);
  const std::string_view input = std::string_view(characters).substr(0, characters.find('\x1A'));
  std::string text;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!(input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n')) {
      text += input[i];
    }
  }
  std::vector<std::string> pieces;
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

std::optional<Value> model_value(std::string_view piece) {
  bool found = false;
  std::size_t significant = 0;
  std::uint64_t value = 0;
  for (const char c : piece) {
    if (c == '\0' || c == '\n') {
      break;
    }
    if (c < '0' || c > '9') {
      continue;
    }
    found = true;
    if (significant == 0 && c == '0') {
      continue;
    }
    // Past ten significant digits the value is over the limit for good.
    if (++significant <= kMaxValueDigits) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  if (!found) {
    return std::nullopt;
  }
  return significant > kMaxValueDigits || value > kMaxValue ? kMaxValue : static_cast<Value>(value);
}

} // namespace vostrel::testing
