#include "step_scan.h"
#include "text_piece_reader.h"

#include <algorithm>
#include <cstring>

namespace vostrel::VOSTREL_COPY {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// Reads up to the block's end from offset on; returns the bytes read, 0 at
// the end of the file or when the read failed (reader.error set).
std::size_t fetch(TextPieceReader &reader, std::size_t offset) {
  const platform::ReadResult result = platform::read_file(
      reader.file, block_of(reader) + offset, std::min(reader.fetch_size, kIoBlockSize - offset));
  reader.error = result.error;
  return result.error != 0 ? 0 : result.count;
}

// Learns the encoding from the file's first two bytes, which may come in
// separate reads, and drops a UTF-16 mark. Returns the bytes left in block.
std::size_t read_encoding_mark(TextPieceReader &reader) {
  std::size_t count = 0;
  while (count < 2) {
    const std::size_t more = fetch(reader, count);
    if (more == 0) {
      break;
    }
    count += more;
  }
  reader.encoding = TextEncoding::bytes;
  if (count >= 2) {
    const auto first = static_cast<unsigned char>(block_of(reader)[0]);
    const auto second = static_cast<unsigned char>(block_of(reader)[1]);
    if (first == 0xFF && second == 0xFE) {
      reader.encoding = TextEncoding::utf16le;
    } else if (first == 0xFE && second == 0xFF) {
      reader.encoding = TextEncoding::utf16be;
    }
  }
  if (reader.encoding == TextEncoding::bytes) {
    return count;
  }
  if (count == 2) {
    // The mark came alone: the text starts with the next read.
    count += fetch(reader, count);
  }
  std::memmove(block_of(reader), block_of(reader) + 2, count - 2);
  return count - 2;
}

// Reads the next bytes into block: the first of the file, or the next read's
// after a code unit's first byte left over from the read before. Returns the
// bytes in block, 0 at the end of the input.
std::size_t fetch_bytes(TextPieceReader &reader) {
  if (reader.encoding == TextEncoding::undecided) {
    return read_encoding_mark(reader);
  }
  std::size_t count = 0;
  if (reader.has_odd_byte) {
    block_of(reader)[0] = static_cast<char>(reader.odd_byte);
    count = 1;
  }
  const std::size_t more = fetch(reader, count);
  // A last odd byte is no character: it is dropped at the end.
  return more == 0 ? 0 : count + more;
}

} // namespace

bool read_block(TextPieceReader &reader) {
  reader.position = 0;
  reader.length = 0;
  while (!reader.at_end && reader.length == 0) {
    const std::size_t count = fetch_bytes(reader);
    if (count == 0 || reader.error != 0) {
      reader.at_end = true;
      return false;
    }
    if (reader.encoding == TextEncoding::bytes) {
      reader.length = count;
    } else {
      // A read of one byte gives no character yet, so the loop reads again.
      reader.length = count / 2;
      reader.has_odd_byte = count % 2 != 0;
      reader.odd_byte = static_cast<unsigned char>(block_of(reader)[count - 1]);
      narrow_code_units(block_of(reader), block_of(reader), reader.length,
                        reader.encoding == TextEncoding::utf16be);
    }
  }
  return reader.length > 0;
}

bool cut_at_end_mark(TextPieceReader &reader, std::size_t from) {
  const char *mark = find_byte(block_of(reader) + from, reader.length - from, kEndOfFileMark);
  if (mark == nullptr) {
    return false;
  }
  // Nothing more is read; the piece scan then only has line feeds to look for.
  reader.length = static_cast<std::size_t>(mark - block_of(reader));
  reader.at_end = true;
  return true;
}

// Once it has returned false, at the end or after a failed read, the input
// counts as ended.
bool refill(TextPieceReader &reader) {
  if (!read_block(reader)) {
    return false;
  }
  cut_at_end_mark(reader, 0);
  return reader.length > 0;
}

namespace {

// Returns whether the next character of the input is a line feed, fetching
// the next block when this one is used up.
bool line_feed_follows(TextPieceReader &reader) {
  if (reader.position == reader.length && !refill(reader)) {
    return false;
  }
  return block_of(reader)[reader.position] == kLineFeed;
}

// Returns the length of a piece of count characters that ends in a line
// feed, once a CR right before that line feed has made one line feed with it.
std::size_t fold_line_end(PieceBuffer &piece, std::size_t count) {
  if (count >= 2 && piece[count - 2] == kCarriageReturn) {
    piece[count - 2] = kLineFeed;
    return count - 1;
  }
  return count;
}

} // namespace

// Inside a piece the characters are the file's bytes unchanged: the one
// translation, CR LF to LF, can only happen at a piece's end.
std::optional<std::size_t> read_piece(TextPieceReader &reader, PieceBuffer &piece) {
  // A step at a time while the block holds one and the piece has room for
  // it and for what end_line writes: most lines end within a step or a few,
  // and such a piece is written in whole-step stores.
  std::size_t count = 0;
  static_assert(kLineEndSize == 2 * kStep && kPieceBufferSize % kStep == 0);
  while (reader.length - reader.position >= kStep && count + 2 * kStep <= kPieceBufferSize) {
    const char *source = block_of(reader) + reader.position;
    const StepMask line_feeds = line_feeds_in_step(source);
    if (line_feeds == 0) {
      copy_step(piece + count, source);
      count += kStep;
      reader.position += kStep;
      continue;
    }
    const std::size_t end = lowest_bit_index(line_feeds);
    reader.position += end + 1;
    // A CR right before the line feed makes the pair, which counts as one;
    // it may be the last byte of the step before.
    if (end == 0 && count > 0 && piece[count - 1] == kCarriageReturn) {
      piece[count] = kLineFeed;
      count = fold_line_end(piece, count + 1);
      piece[count] = '\0';
      return count;
    }
    const std::size_t keep = end > 0 && source[end - 1] == kCarriageReturn ? end - 1 : end;
    end_line(piece + count, source, keep);
    return count + keep + 1;
  }

  for (;;) {
    if (reader.position == reader.length && !refill(reader)) {
      break;
    }
    const char *source = block_of(reader) + reader.position;
    const std::size_t available =
        std::min(reader.length - reader.position, kMaxPieceLength - count);
    const char *line_feed = find_byte(source, available, kLineFeed);
    const std::size_t taken =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - source) + 1 : available;
    std::memcpy(piece + count, source, taken);
    count += taken;
    reader.position += taken;
    if (line_feed != nullptr) {
      // The CR of a CR LF pair may have come with the previous block; it is
      // in the piece either way.
      count = fold_line_end(piece, count);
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

} // namespace vostrel::VOSTREL_COPY
