#include "number_file.h"

#include "byte_scan.h"

#include <cstring>

namespace vostrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eleven significant digits are always over the limit, so the number buffer
// keeps no more than that, however long the run.
constexpr std::size_t kSignificantDigitsKept = 11;
constexpr std::size_t kMaxValueDigits = 10;

bool flush(NumberFileWriter &writer) {
  const platform::ErrorCode error = platform::write_file(writer.file, writer.block, writer.fill);
  writer.fill = 0;
  writer.error = error;
  return error == 0;
}

} // namespace

namespace {

// The digits of one piece as they are found.
struct DigitRun {
  NumberBuffer digits;
  std::size_t kept;
  bool found;
};

// Adds one digit; returns false once the run is over the limit, when nothing
// later in the piece can change its value.
bool add_digit(DigitRun &run, char c) {
  run.found = true;
  // Leading zeros never count, so they are not kept.
  if (run.kept > 0 || c != '0') {
    run.digits[run.kept++] = c;
  }
  return run.kept < kSignificantDigitsKept;
}

std::optional<Value> value_of(const DigitRun &run) {
  if (!run.found) {
    return std::nullopt;
  }
  if (run.kept == kSignificantDigitsKept) {
    return kMaxValue;
  }
  return convert_digits(run.digits);
}

} // namespace

std::optional<Value> extract_value_bytewise(const PieceBuffer &piece) {
  DigitRun run{};
  for (const char c : piece) {
    if (c == '\0' || c == '\n') {
      break;
    }
    if (is_digit(c) && !add_digit(run, c)) {
      break;
    }
  }
  return value_of(run);
}

namespace {

// The walk for any piece: a span at a time, visiting only the digits. The
// piece's own zero byte ends it, so the stale bytes after it are never used.
std::optional<Value> walk_spans(const PieceBuffer &piece) {
  DigitRun run{};
  for (std::size_t offset = 0; offset < kPieceBufferSize; offset += kSpanSize) {
    const SpanMasks masks = scan_span(piece + offset);
    for (std::uint64_t digits = bits_before(masks.digits, masks.stops); digits != 0;
         digits &= digits - 1) {
      if (!add_digit(run, piece[offset + lowest_bit_index(digits)])) {
        return value_of(run);
      }
    }
    if (masks.stops != 0) {
      break;
    }
  }
  return value_of(run);
}

// Returns mask without its lowest count set bits.
std::uint64_t without_lowest_bits(std::uint64_t mask, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    mask &= mask - 1;
  }
  return mask;
}

} // namespace

std::optional<Value> extract_value(const PieceBuffer &piece) {
  static_assert(kPieceBufferSize % kSpanSize == 0, "no span may reach past the buffer");
  // Most pieces end within the first span and have no leading zero. Their
  // digits can be counted before any is visited, and a dialog line's many
  // digits are over the limit at once. Every other piece takes the walk.
  const SpanMasks masks = scan_span(piece);
  const std::uint64_t digits = bits_before(masks.digits, masks.stops);
  if (masks.stops == 0 || (digits != 0 && piece[lowest_bit_index(digits)] == '0')) {
    return walk_spans(piece);
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (without_lowest_bits(digits, kMaxValueDigits) != 0) {
    return kMaxValue;
  }
  NumberBuffer number = {};
  std::size_t kept = 0;
  for (std::uint64_t rest = digits; rest != 0; rest &= rest - 1) {
    number[kept++] = piece[lowest_bit_index(rest)];
  }
  return convert_digits(number);
}

Value convert_digits(const NumberBuffer &digits) {
  std::size_t first = 0;
  while (first < kNumberBufferSize && digits[first] == '0') {
    ++first;
  }
  std::uint64_t value = 0;
  for (std::size_t i = first; i < kNumberBufferSize && digits[i] != '\0'; ++i) {
    if (i - first == kMaxValueDigits) {
      return kMaxValue;
    }
    value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  }
  return value > kMaxValue ? kMaxValue : static_cast<Value>(value);
}

bool open_output(NumberFileWriter &writer, const char *path) {
  const platform::OpenResult opened = platform::create_for_writing(path);
  writer.file = opened.file;
  writer.fill = 0;
  writer.error = opened.error;
  return opened.error == 0;
}

bool write_value_record(NumberFileWriter &writer, Value value) {
  if (writer.error != 0) {
    return false;
  }
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  // The block size is a multiple of 4, so a record never straddles two
  // blocks here.
  static_assert(sizeof writer.block % sizeof bytes == 0);
  std::memcpy(writer.block + writer.fill, bytes, sizeof bytes);
  writer.fill += sizeof bytes;
  return writer.fill < sizeof writer.block || flush(writer);
}

bool close(NumberFileWriter &writer) {
  const bool written = writer.error == 0 && flush(writer);
  const platform::ErrorCode error = platform::close_file(writer.file);
  if (written && error != 0) {
    writer.error = error;
    return false;
  }
  return written;
}

} // namespace vostrel
