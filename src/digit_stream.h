#pragma once

#include "core_copy.h"
#include "number_file.h"
#include "part_bits.h"

#include <cstddef>

// The digit stream, one way to a part's lines: they are settled in two
// stages, with no branch per line that the predictor misses (see
// digit_stream.cpp). It needs a step that compresses bytes by a shuffle
// (the stream's primitives in step_interface.h); the copies whose entry in
// cmake/copies.cmake says WAY stream are built with it.
namespace vostrel::VOSTREL_COPY {

// What the first pass over a part found.
struct PartPass {
  bool end_marks;         // a 0x1A, or more than one
  std::size_t first_end;  // the part's first line feed, or its size where it holds none
  std::size_t end;        // the stream's end in digit_stream.bytes
  std::size_t long_count; // the lines on the side list
};

// Returns what the bitmaps of text[from_word * kBits, size), made with the
// bits from size on clear, hold, with the digit stream of the lines that
// begin after the part's first line feed and end before size.
PartPass first_pass(const char *text, std::size_t from_word, std::size_t size);

// Returns the carry into the next part of the line still open: none, as
// the part's first line, the one open before it, takes the general path.
inline BitWord open_line_carry(std::size_t /*begin*/, std::size_t /*end*/) { return 0; }

// Writes the records of the lines that end in the part's text from word
// from_word on up to size, whose first pass found pass: the one that began
// before, by the general path, then the rest from the digit stream.
// line_start goes on from the part before. Returns false once a write
// failed.
bool convert_part(const char *text, std::size_t from_word, std::size_t size, const PartPass &pass,
                  bool kept_zeros, std::size_t &line_start, BitWord &carry,
                  NumberFileWriter &writer);

} // namespace vostrel::VOSTREL_COPY
