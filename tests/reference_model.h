#pragma once

#include "number_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The conversion worked out the plain way, a character at a time and apart
// from the real code: the one model that the unit tests and the fuzz check
// hold the reader and the digit walk to.
namespace vostrel::testing {

// Returns a file's characters: its bytes, or after a leading UTF-16 mark
// one per code unit (an ASCII unit as itself, any other as 0x80); a last odd
// byte is none.
std::string model_characters(std::string_view bytes);

// Returns a file's pieces: its characters up to the first 0x1A, each CR LF
// as LF, cut after every LF and after kMaxPieceLength characters without one.
std::vector<std::string> model_pieces(std::string_view bytes);

// Returns the value that a piece's digits spell (up to a zero byte or LF),
// clamped to kMaxValue, or none when it holds no digit.
std::optional<Value> model_value(std::string_view piece);

} // namespace vostrel::testing
