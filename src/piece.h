#pragma once

#include <cstddef>

namespace vostrel {

// A piece is a line, or 511 characters of a longer one: each piece with a
// digit gives one record.
inline constexpr std::size_t kMaxPieceLength = 511;

// Block size for reading the input and writing the number file, set by the
// build (VOSTREL_IO_BLOCK_SIZE), which hands the same figure to the tests.
// It only decides how the files are fetched and stored, never what is in
// them.
inline constexpr std::size_t kIoBlockSize = VOSTREL_IO_BLOCK_SIZE;

// Old DOS tools end text files with 0x1A; nothing after it is text.
inline constexpr char kEndOfFileMark = '\x1A';

// The block converter looks at a window of characters at a time, a bit each
// in a machine word: 64 characters in a 64-bit program, 32 in a 32-bit one.
// kWindowBytes is the most a window takes, which the reader leaves readable
// past its block. The converter may keep the rest of a line not yet ended,
// less than a piece, in front of the next block.
inline constexpr std::size_t kWindowBytes = 64;
inline constexpr std::size_t kCarryRoom = kMaxPieceLength + 1;

// It makes its bitmaps a part of a block at a time: this many characters,
// a multiple of kWindowBytes.
inline constexpr std::size_t kBitmapPartSize = 8192;

} // namespace vostrel
