#pragma once

#include "platform.h"

#include <cstddef>
#include <optional>

namespace vostrel {

// A piece is at most 511 characters followed by a zero byte.
inline constexpr std::size_t kPieceBufferSize = 512;
inline constexpr std::size_t kMaxPieceLength = kPieceBufferSize - 1;

using PieceBuffer = char[kPieceBufferSize];

// Reads a file as text (CR LF becomes LF, 0x1A ends it) and cuts it into
// pieces. Lives on the caller's stack; nothing in it is allocated.
struct TextPieceReader {
  platform::FileHandle file;
  std::size_t position;      // next unread byte of block
  std::size_t length;        // bytes of block filled by the last read
  bool at_end;               // end of file, a 0x1A byte, or a failed read
  platform::ErrorCode error; // set when opening or a read failed
  char block[platform::kIoBlockSize];
};

// Returns true when path was opened for reading; false with reader.error set.
bool open_input(TextPieceReader &reader, const char *path);

// Returns the length of the next piece, written zero-terminated into piece, or
// no piece at the end of the input or when a read fails (reader.error then
// set).
std::optional<std::size_t> read_piece(TextPieceReader &reader,
                                      PieceBuffer &piece);

// Returns 0 when the input closed cleanly, or the error.
platform::ErrorCode close(TextPieceReader &reader);

} // namespace vostrel
