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

// Returns false (writer.error set, nothing more accepted) when a block failed to write.
// Inline: the block converter writes a record for every line with a digit.
inline bool write_value_record(NumberFileWriter &writer, Value value) {
  if (writer.error != 0) {
    return false;
  }
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  // The block size is a multiple of 4, so a record never straddles two
  // blocks here.
  static_assert(sizeof writer.block % sizeof bytes == 0);
  // fill is loaded once: the byte stores may alias it, and would make the
  // compiler load it again.
  const std::size_t fill = writer.fill;
  std::memcpy(writer.block + fill, bytes, sizeof bytes);
  writer.fill = fill + sizeof bytes;
  return fill + sizeof bytes < sizeof writer.block || write_block(writer);
}

} // namespace vostrel::VOSTREL_COPY
#endif
