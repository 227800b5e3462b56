#pragma once

#include "piece.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vostrel {

using Value = std::uint32_t;

inline constexpr Value kMaxValue = 0xFFFFFFFFu;

// Eleven significant digits are always over the limit.
inline constexpr std::size_t kMaxValueDigits = 10;

// Appends 4-byte little-endian value records to the number file through one
// block buffer.
struct NumberFileWriter {
  platform::FileHandle file;
  std::size_t fill;                 // bytes of block waiting to be written
  platform::ErrorCode error;        // set when opening, a write or the close failed
  const char *path;                 // the output's name, which a failed run removes
  platform::ErrorCode remove_error; // set when a failed run could not remove it
  unsigned char block[kIoBlockSize];
};

// Returns whether path was opened for writing, created if missing, its
// bytes left as they are until empty_output; writer.error says why not.
bool open_output(NumberFileWriter &writer, const char *path);

// Returns whether the opened output was emptied, when it is a regular file
// (anything else is left as it is); writer.error says why not.
bool empty_output(NumberFileWriter &writer);

// Returns whether the filled part of block reached the file; empties it either way.
bool write_block(NumberFileWriter &writer);

// Returns whether every record reached the file and it closed; writes
// nothing after a failure. After a failed write, or when the run failed
// elsewhere (run_failed), a regular file that the output's path itself
// names is removed, so that no half-written number file stays behind
// (writer.remove_error says why not); a device, a pipe or a file behind a
// symbolic link is left alone.
bool close(NumberFileWriter &writer, bool run_failed = false);

} // namespace vostrel

#if defined(VOSTREL_COPY)
#include "core_copy.h"

namespace vostrel::VOSTREL_COPY {

// The only code that fills the writer's block: records are stored at the
// place record_space gives, and add_records takes them in. A record is 4
// bytes and the block a multiple of 4, so a record never straddles two
// blocks.
inline constexpr std::size_t kRecordSize = 4;
static_assert(kIoBlockSize % kRecordSize == 0);

// Where the next records go in the writer's block, and how many fit there.
struct RecordSpace {
  unsigned char *at;
  std::size_t room;
};

// Returns the place and room for the next records; the room is at least one.
inline RecordSpace record_space(NumberFileWriter &writer) {
  return {writer.block + writer.fill, (sizeof writer.block - writer.fill) / kRecordSize};
}

// Writes value at out, 4 bytes, the lowest first: a single store where the
// CPU's order is that one, as the compiler does not see it in the bytes.
inline void store_record(unsigned char *out, Value value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap32(value);
#endif
  std::memcpy(out, &value, sizeof value);
}

// Returns false (writer.error set) when a block failed to write; takes in
// the records stored from record_space's place up to end, and sends the
// block once it is full. end, not a count: the stores may alias fill,
// which would be loaded again.
inline bool add_records(NumberFileWriter &writer, const unsigned char *end) {
  const std::size_t fill = static_cast<std::size_t>(end - writer.block);
  writer.fill = fill;
  return fill < sizeof writer.block || write_block(writer);
}

// Returns false (writer.error set, nothing more accepted) when a block failed to write.
// Inline: the block converter writes a record for every line with a digit.
inline bool write_value_record(NumberFileWriter &writer, Value value) {
  if (writer.error != 0) {
    return false;
  }
  const RecordSpace space = record_space(writer);
  store_record(space.at, value);
  return add_records(writer, space.at + kRecordSize);
}

} // namespace vostrel::VOSTREL_COPY
#endif
