#pragma once

#include <cstddef>

namespace vostrel {

struct TextPieceReader;
struct NumberFileWriter;

// The run's one reader and writer, kept off the stack: a Windows program's
// main thread reserves a fixed stack when it is linked, and a larger
// kIoBlockSize would overflow it. There is one run per process. The run
// opens and closes them; each copy's loop reaches them at fixed addresses,
// not through pointers, which a 32-bit x86 loop has too few registers to
// keep.
extern TextPieceReader run_reader;
extern NumberFileWriter run_writer;

// The type of each copy's piece loop (src/piece_loop.h) over run_reader and
// run_writer, through which the run reaches the copy picked at start.
using ConvertPieces = void();

// Returns the exit status of one run over the argument vector, its pieces
// converted by convert_pieces: 0 after the usage text or a completed
// conversion, 1 after a failure.
int run_conversion(int argc, const char *const argv[], ConvertPieces *convert_pieces);

// Writes the usage text to the console device, or to standard error where there is none.
void write_usage_text();

} // namespace vostrel
