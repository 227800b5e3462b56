#include "text_piece_reader.h"

#include <algorithm>
#include <cstring>

namespace vostrel {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// Old DOS tools end text files with 0x1A; nothing after it is text.
constexpr char kEndOfFileMark = '\x1A';

bool is_special(char c) { return c == kLineFeed || c == kCarriageReturn || c == kEndOfFileMark; }

// Fetches the next block. Returns false at the end of the input or when the
// read fails; either way the input then counts as ended.
bool refill(TextPieceReader &reader) {
  if (reader.at_end) {
    return false;
  }
  const platform::ReadResult result =
      platform::read_file(reader.file, reader.block, sizeof reader.block);
  reader.position = 0;
  reader.length = result.count;
  if (result.error != 0 || result.count == 0) {
    reader.error = result.error;
    reader.at_end = true;
    return false;
  }
  return true;
}

} // namespace

bool open_input(TextPieceReader &reader, const char *path) {
  const platform::OpenResult opened = platform::open_for_reading(path);
  reader.file = opened.file;
  reader.position = 0;
  reader.length = 0;
  reader.at_end = false;
  reader.error = opened.error;
  return opened.error == 0;
}

std::optional<std::size_t> read_piece(TextPieceReader &reader, PieceBuffer &piece) {
  std::size_t count = 0;
  while (count < kMaxPieceLength) {
    if (reader.position == reader.length && !refill(reader)) {
      break;
    }
    const char *source = reader.block + reader.position;
    const std::size_t available =
        std::min(reader.length - reader.position, kMaxPieceLength - count);
    std::size_t plain = 0;
    while (plain < available && !is_special(source[plain])) {
      ++plain;
    }
    std::memcpy(piece + count, source, plain);
    count += plain;
    reader.position += plain;
    if (plain == available) {
      continue;
    }

    const char special = source[plain];
    if (special == kEndOfFileMark) {
      reader.at_end = true;
      break;
    }
    ++reader.position;
    if (special == kLineFeed) {
      piece[count++] = kLineFeed;
      break;
    }
    // A carriage return: its fate depends on the byte after it, which may
    // only arrive with the next block.
    if (reader.position == reader.length && !refill(reader)) {
      if (reader.error == 0) {
        piece[count++] = kCarriageReturn;
      }
      break;
    }
    if (reader.block[reader.position] == kLineFeed) {
      ++reader.position;
      piece[count++] = kLineFeed;
      break;
    }
    piece[count++] = kCarriageReturn;
  }

  // A failed read drops the piece it interrupted.
  if (count == 0 || reader.error != 0) {
    return std::nullopt;
  }
  piece[count] = '\0';
  return count;
}

platform::ErrorCode close(TextPieceReader &reader) { return platform::close_file(reader.file); }

} // namespace vostrel
