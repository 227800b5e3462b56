#include "number_file.h"

#include "byte_scan.h"

#include <cstring>

namespace vostrel {

namespace {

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

// Inside the walk a value travels as a plain integer, with this for "no
// digit": an optional returned from several places is built in memory, and
// reading it back whole right after its parts were stored stalls the loop.
constexpr std::uint64_t kNoDigit = std::uint64_t{1} << 32;

std::uint64_t value_of(const DigitRun &run) {
  if (!run.found) {
    return kNoDigit;
  }
  return run.kept == kSignificantDigitsKept ? kMaxValue : convert_digits(run.digits);
}

std::optional<Value> optional_value(std::uint64_t value) {
  if (value == kNoDigit) {
    return std::nullopt;
  }
  return static_cast<Value>(value);
}

// The walk for any piece: a span at a time, visiting only the digits. The
// piece's own zero byte ends it, so the stale bytes after it are never used.
std::uint64_t walk_spans(const PieceBuffer &piece) {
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

// Returns value followed by the digits at the set bits of mask, bit i for
// piece[offset + i]; the caller has made sure they are at most ten.
std::uint64_t append_digits(std::uint64_t value, const char *piece, std::size_t offset,
                            std::uint64_t mask) {
  for (; mask != 0; mask &= mask - 1) {
    value = value * 10 + static_cast<std::uint64_t>(piece[offset + lowest_bit_index(mask)] - '0');
  }
  return value;
}

// Nearly every piece ends within two spans and has no leading zero. Its
// digits are counted before any is visited: a dialog line's many digits are
// over the limit at once, and at most ten are ever visited. Every other piece
// takes the walk.
std::uint64_t digits_value(const PieceBuffer &piece) {
  static_assert(kPieceBufferSize % kSpanSize == 0 && kPieceBufferSize >= 2 * kSpanSize,
                "no span may reach past the buffer");
  const SpanMasks first = scan_span(piece);
  const std::uint64_t low = bits_before(first.digits, first.stops);
  std::uint64_t high = 0;
  if (first.stops == 0) {
    const SpanMasks second = scan_span(piece + kSpanSize);
    if (second.stops == 0) {
      return walk_spans(piece);
    }
    high = bits_before(second.digits, second.stops);
  }
  if ((low | high) == 0) {
    return kNoDigit;
  }
  const std::size_t first_digit =
      low != 0 ? lowest_bit_index(low) : kSpanSize + lowest_bit_index(high);
  if (piece[first_digit] == '0') {
    return walk_spans(piece);
  }
  if (count_bits(low) + (high != 0 ? count_bits(high) : 0) > kMaxValueDigits) {
    return kMaxValue;
  }
  // Ten digits at most: the multiply chain runs over the digits only, never
  // over every byte, and the value is clamped as convert_digits does.
  const std::uint64_t value =
      append_digits(append_digits(0, piece, 0, low), piece, kSpanSize, high);
  return value > kMaxValue ? kMaxValue : value;
}

} // namespace

std::optional<Value> extract_value(const PieceBuffer &piece) {
  return optional_value(digits_value(piece));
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
