#include "step_scan.h"
#include "text_piece_reader.h"

#include <algorithm>
#include <cstring>

namespace vostrel::VOSTREL_COPY {

namespace {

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
  // Nothing more is read.
  reader.length = static_cast<std::size_t>(mark - block_of(reader));
  reader.at_end = true;
  return true;
}

} // namespace vostrel::VOSTREL_COPY
