#include "number_file.h"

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

std::optional<Value> extract_value(std::string_view piece) {
  NumberBuffer digits = {};
  std::size_t kept = 0;
  bool found = false;
  for (const char c : piece) {
    if (c == '\0' || c == '\n') {
      break;
    }
    if (!is_digit(c)) {
      continue;
    }
    found = true;
    // Leading zeros never count, so they are not kept.
    if ((kept > 0 || c != '0') && kept < kSignificantDigitsKept) {
      digits[kept++] = c;
    }
  }
  if (!found) {
    return std::nullopt;
  }
  return convert_digits(digits);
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
  for (int shift = 0; shift < 32; shift += 8) {
    writer.block[writer.fill++] = static_cast<unsigned char>(value >> shift);
    if (writer.fill == sizeof writer.block && !flush(writer)) {
      return false;
    }
  }
  return true;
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
