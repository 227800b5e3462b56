#include "text_piece_reader.h"

#include "byte_scan.h"

#include <algorithm>
#include <cstring>

namespace vostrel {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// Old DOS tools end text files with 0x1A; nothing after it is text.
constexpr char kEndOfFileMark = '\x1A';

// Fetches the next block. Returns false at the end of the input or when the
// read fails; either way the input then counts as ended.
bool refill(TextPieceReader &reader) {
  if (reader.at_end) {
    return false;
  }
  const platform::ReadResult result = platform::read_file(
      reader.file, reader.block, std::min(reader.fetch_size, sizeof reader.block));
  reader.position = 0;
  reader.length = result.count;
  if (result.error != 0 || result.count == 0) {
    reader.error = result.error;
    reader.at_end = true;
    return false;
  }
  // The block is cut at an end-of-file mark, and nothing more is read; the
  // piece scan then only has line feeds to look for.
  if (const void *mark = std::memchr(reader.block, kEndOfFileMark, result.count)) {
    reader.length = static_cast<std::size_t>(static_cast<const char *>(mark) - reader.block);
    reader.at_end = true;
  }
  return reader.length > 0;
}

// Returns whether the next byte of the input is a line feed, fetching the
// next block when this one is used up.
bool line_feed_follows(TextPieceReader &reader) {
  if (reader.position == reader.length && !refill(reader)) {
    return false;
  }
  return reader.block[reader.position] == kLineFeed;
}

} // namespace

bool open_input(TextPieceReader &reader, const char *path) {
  const platform::OpenResult opened = platform::open_for_reading(path);
  reader.file = opened.file;
  reader.position = 0;
  reader.length = 0;
  reader.at_end = false;
  reader.error = opened.error;
  reader.fetch_size = sizeof reader.block;
  return opened.error == 0;
}

// Inside a piece the characters are the file's bytes unchanged: the one
// translation, CR LF to LF, can only happen at a piece's end.
std::optional<std::size_t> read_piece(TextPieceReader &reader, PieceBuffer &piece) {
  // Whole spans at a time while the block holds one and the piece has room
  // for it (and for the last step copy_line writes): most lines end within
  // a span or two, and such a piece is written in whole-span stores.
  std::size_t count = 0;
  static_assert(kLineCopySize <= 2 * kSpanSize);
  while (reader.length - reader.position >= kSpanSize &&
         count + 2 * kSpanSize <= kPieceBufferSize) {
    const char *source = reader.block + reader.position;
    const std::uint64_t line_feeds = scan_span(source).line_feeds;
    if (line_feeds == 0) {
      copy_span(piece + count, source);
      count += kSpanSize;
      reader.position += kSpanSize;
      continue;
    }
    const std::size_t end = lowest_bit_index(line_feeds);
    reader.position += end + 1;
    // A CR right before the line feed makes the pair, which counts as one;
    // it may be the last byte of the span before.
    if (end == 0 && count > 0 && piece[count - 1] == kCarriageReturn) {
      piece[count - 1] = kLineFeed;
      piece[count] = '\0';
      return count;
    }
    const std::size_t keep = end > 0 && source[end - 1] == kCarriageReturn ? end - 1 : end;
    copy_line(piece + count, source, keep);
    return count + keep + 1;
  }

  for (;;) {
    if (reader.position == reader.length && !refill(reader)) {
      break;
    }
    const char *source = reader.block + reader.position;
    const std::size_t available =
        std::min(reader.length - reader.position, kMaxPieceLength - count);
    const char *line_feed = static_cast<const char *>(std::memchr(source, kLineFeed, available));
    const std::size_t taken =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - source) + 1 : available;
    std::memcpy(piece + count, source, taken);
    count += taken;
    reader.position += taken;
    if (line_feed != nullptr) {
      // The CR of a CR LF pair may have come with the previous block; it is
      // in the piece either way.
      if (count >= 2 && piece[count - 2] == kCarriageReturn) {
        piece[count - 2] = kLineFeed;
        --count;
      }
      break;
    }
    if (count == kMaxPieceLength) {
      // A CR as the 511th character joins a LF right after it, and the pair
      // is the piece's last character.
      if (piece[count - 1] == kCarriageReturn && line_feed_follows(reader)) {
        piece[count - 1] = kLineFeed;
        ++reader.position;
      }
      break;
    }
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
