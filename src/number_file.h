#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vostrel {

using Value = std::uint32_t;

inline constexpr Value kMaxValue = 0xFFFFFFFFu;

// Up to 15 digit characters and the zero byte that ends them.
inline constexpr std::size_t kNumberBufferSize = 16;

using NumberBuffer = char[kNumberBufferSize];

// Appends 4-byte little-endian value records to the number file through one
// block buffer.
struct NumberFileWriter {
  platform::FileHandle file;
  std::size_t fill;          // bytes of block waiting to be written
  platform::ErrorCode error; // set when opening, a write or the close failed
  unsigned char block[platform::kIoBlockSize];
};

// Returns the value spelled by the piece's digits up to its first zero byte or
// line feed, clamped to kMaxValue; no value when the piece holds no digit.
std::optional<Value> extract_value(std::string_view piece);

// Returns the value of a zero-terminated run of digits, clamped to kMaxValue.
Value convert_digits(const NumberBuffer &digits);

// Returns true when path was created or emptied for writing; false with
// writer.error set.
bool open_output(NumberFileWriter &writer, const char *path);

// Returns false, with writer.error set, when a block of records could not be
// written; the writer then accepts nothing more.
bool write_value_record(NumberFileWriter &writer, Value value);

// Returns true when every record reached the file and it closed cleanly; false
// with writer.error set. After a failed write nothing more is written.
bool close(NumberFileWriter &writer);

} // namespace vostrel
