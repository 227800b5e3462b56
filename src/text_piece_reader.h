#pragma once

#include "piece.h"
#include "platform.h"

#include <cstddef>
#include <optional>

namespace vostrel {

// Reads a file as text (CR LF becomes LF, 0x1A ends it) and cuts it into
// pieces. Lives on the caller's stack; nothing in it is allocated.
struct TextPieceReader {
  platform::FileHandle file;
  std::size_t position;      // next unread byte of block
  std::size_t length;        // bytes of block filled by the last read
  bool at_end;               // end of file, a 0x1A byte, or a failed read
  platform::ErrorCode error; // set when opening or a read failed
  std::size_t fetch_size;    // bytes asked of each read: the whole block, or fewer in tests
  char block[platform::kIoBlockSize];
};

// Returns whether path opened for reading; reader.error says why not.
bool open_input(TextPieceReader &reader, const char *path);

// Returns the next piece's length (piece zero-terminated), or none at the end or on a failed read.
std::optional<std::size_t> read_piece(TextPieceReader &reader, PieceBuffer &piece);

// Returns 0 when the input closed cleanly, or the error.
platform::ErrorCode close(TextPieceReader &reader);

} // namespace vostrel
