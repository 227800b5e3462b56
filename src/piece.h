#pragma once

#include <cstddef>

namespace vostrel {

// A piece is at most 511 characters followed by a zero byte. The reader
// fills the buffer; extraction walks it up to that zero byte.
inline constexpr std::size_t kPieceBufferSize = 512;
inline constexpr std::size_t kMaxPieceLength = kPieceBufferSize - 1;

using PieceBuffer = char[kPieceBufferSize];

} // namespace vostrel
