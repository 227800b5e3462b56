#pragma once

#include "number_file.h"
#include "piece.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The conversion worked out the plain way, a character at a time: the one
// model that every test and the fuzz check hold the program to. It keeps
// the names of the plain piece path (read_piece, extract_value,
// convert_digits): the program reaches the same records from bitmaps, a
// block at a time (docs/design.md).
namespace vostrel::testing {

// A piece: at most kMaxPieceLength characters, then a zero byte.
inline constexpr std::size_t kPieceBufferSize = kMaxPieceLength + 1;
using PieceBuffer = char[kPieceBufferSize];

// Up to 15 digit characters and the zero byte that ends them.
inline constexpr std::size_t kNumberBufferSize = 16;
using NumberBuffer = char[kNumberBufferSize];

// A file's text, read a piece at a time.
struct ModelReader {
  std::string characters; // up to the first 0x1A
  std::size_t position;   // of the next character
};

// Returns a file's characters: its bytes, or after a leading UTF-16 mark
// one per code unit (an ASCII unit as itself, any other as 0x80); a last odd
// byte is none.
std::string model_characters(std::string_view bytes);

// Returns a reader at the start of the text of a file holding bytes.
ModelReader model_reader(std::string_view bytes);

// Returns the next piece's length (piece zero-terminated), or none at the
// end: the characters up to and with a line feed (a CR LF counts as one LF),
// or kMaxPieceLength of them without one.
std::optional<std::size_t> read_piece(ModelReader &reader, PieceBuffer &piece);

// Returns the value that the digits of piece spell, up to its first zero
// byte or line feed, clamped to kMaxValue; none when it holds no digit.
std::optional<Value> extract_value(const PieceBuffer &piece);

// Returns the value of a zero-terminated run of digits, clamped to kMaxValue.
Value convert_digits(const NumberBuffer &digits);

// Returns a file's pieces.
std::vector<std::string> model_pieces(std::string_view bytes);

// Returns extract_value of a piece given as text (of at most kMaxPieceLength).
std::optional<Value> model_value(std::string_view piece);

// Returns the records of values, as a number file holds them.
std::string records_of(const std::vector<Value> &values);

// Returns the number file that a file holding bytes converts to.
std::string model_records(std::string_view bytes);

} // namespace vostrel::testing
