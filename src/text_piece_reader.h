#pragma once

#include "piece.h"
#include "platform.h"

#include <cstddef>

namespace vostrel {

// How the file's bytes make characters: decided by its first two bytes.
enum class TextEncoding : unsigned char {
  undecided, // nothing read yet
  bytes,     // one byte, one character: every file without a UTF-16 mark
  utf16le,   // FF FE first: one 16-bit code unit, one character
  utf16be,   // FE FF first
};

// Reads a file as text, a block of characters at a time: bytes, or UTF-16
// code units narrowed to one byte each. The block converter cuts the blocks
// into pieces. The run keeps its one reader in static memory (run_reader),
// as its block is too large for every stack; nothing in it is allocated.
struct TextPieceReader {
  platform::FileHandle file;
  std::size_t length;        // characters of block filled by the last read
  bool at_end;               // end of file, a 0x1A character, or a failed read
  platform::ErrorCode error; // set when opening or a read failed
  std::size_t fetch_size;    // bytes asked of each read: the whole block, or fewer in tests
  TextEncoding encoding;
  bool has_odd_byte;      // a UTF-16 read ended inside a code unit
  unsigned char odd_byte; // its first byte, waiting for the second
  // The block of characters read, one byte each (UTF-16 narrowed in place),
  // starts kCarryRoom bytes in: the block converter moves a line not yet
  // ended in front of the next block, so that it lies whole in memory. The
  // window bytes after the block may be read, never used.
  char room[kCarryRoom + kIoBlockSize + kWindowBytes];
};

// Returns the block of reader's characters.
inline char *block_of(TextPieceReader &reader) { return reader.room + kCarryRoom; }

// Returns whether path opened for reading; reader.error says why not.
bool open_input(TextPieceReader &reader, const char *path);

// Returns whether the input closed cleanly, as close(NumberFileWriter&) does;
// a failed close of the input loses nothing, so the run does not ask.
bool close(TextPieceReader &reader);

} // namespace vostrel

#if defined(VOSTREL_COPY)
#include "core_copy.h"

namespace vostrel::VOSTREL_COPY {

// Returns whether the next block of characters was read into block_of(reader)
// (reader.length of them from 0): false at the end of the input or after a
// failed read (reader.error set). A 0x1A in it is left for cut_at_end_mark.
bool read_block(TextPieceReader &reader);

// Returns whether the block holds a 0x1A from character from on; the block
// and the input then end at the first one.
bool cut_at_end_mark(TextPieceReader &reader, std::size_t from);

} // namespace vostrel::VOSTREL_COPY
#endif
