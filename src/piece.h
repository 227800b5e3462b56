#pragma once

#include <cstddef>

namespace vostrel {

// A piece is at most 511 characters followed by a zero byte. The reader
// fills the buffer; extraction walks it up to that zero byte.
inline constexpr std::size_t kPieceBufferSize = 512;
inline constexpr std::size_t kMaxPieceLength = kPieceBufferSize - 1;

using PieceBuffer = char[kPieceBufferSize];

// Block size for reading the input and writing the number file, set by the
// build (VOSTREL_IO_BLOCK_SIZE), which hands the same figure to the tests.
// It only decides how the files are fetched and stored, never what is in
// them.
inline constexpr std::size_t kIoBlockSize = VOSTREL_IO_BLOCK_SIZE;

// Old DOS tools end text files with 0x1A; nothing after it is text.
inline constexpr char kEndOfFileMark = '\x1A';

// The block converter looks at 64 characters at a time, a bit each in a
// 64-bit word, and may keep up to a piece's worth of a line not yet ended
// in front of the next block.
inline constexpr std::size_t kWindowBytes = 64;
inline constexpr std::size_t kCarryRoom = kPieceBufferSize;

// It makes its bitmaps a part of a block at a time: this many characters,
// a multiple of kWindowBytes.
inline constexpr std::size_t kBitmapPartSize = 8192;

} // namespace vostrel
