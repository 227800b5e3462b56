#pragma once

#include "core_copy.h"
#include "number_file.h"
#include "part_bits.h"

#include <cstddef>

// The line visit, one way to a part's lines: only lines that hold a digit
// are visited. Per kBits-bit word, (~line_feeds + digits + carry) &
// line_feeds marks the line feeds that end a line with a digit, as the
// carry from the line's first digit runs up to its line feed; the carry out
// of the word says the open line holds one. Each such line's value comes
// from its digit bits, up to its first zero byte. The copies whose entry
// in cmake/copies.cmake says WAY lines are built with it.
namespace vostrel::VOSTREL_COPY {

// What the first pass over a part found: the line visit needs only its bitmaps.
using PartPass = PartFinds;

// Returns what the bitmaps of text[from_word * kBits, size) hold, made with
// the bits from size on clear.
PartPass first_pass(const char *text, std::size_t from_word, std::size_t size);

// Returns the carry into the next part of the line still open in the
// part's text[begin, end) once its whole pieces went out: whether what is
// left of it holds a digit.
BitWord open_line_carry(std::size_t begin, std::size_t end);

// Writes the records of the lines with a digit that end in the part's text
// from word from_word on up to size, whose bitmaps first_pass made (pass);
// kept_zeros says whether the bits kept of the line before hold a zero
// byte; line_start and carry go on from the part before. Returns false
// once a write failed.
bool convert_part(const char *text, std::size_t from_word, std::size_t size, const PartPass &pass,
                  bool kept_zeros, std::size_t &line_start, BitWord &carry,
                  NumberFileWriter &writer);

} // namespace vostrel::VOSTREL_COPY
