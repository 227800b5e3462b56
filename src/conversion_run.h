#pragma once

#include <cstddef>

namespace vostrel {

struct TextPieceReader;
struct NumberFileWriter;

// The type of each copy's piece loop (src/piece_loop.h), through which the
// run reaches the copy picked at start.
using ConvertPieces = void(TextPieceReader &reader, NumberFileWriter &writer);

// Returns the exit status of one run over the argument vector, its pieces
// converted by convert_pieces: 0 after the usage text or a completed
// conversion, 1 after a failure.
int run_conversion(int argc, const char *const argv[], ConvertPieces *convert_pieces);

// Writes the usage text to the console device; a missing console loses it.
void write_usage_text();

} // namespace vostrel
