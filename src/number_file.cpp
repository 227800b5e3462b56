#include "number_file.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The piece is scanned in chunks of this many bytes; the buffer holds a
// whole number of them, so no chunk reaches past it.
constexpr std::size_t kChunkSize = 16;
static_assert(kPieceBufferSize % kChunkSize == 0);

// Which bytes of a chunk matter: bit i stands for byte i.
struct ChunkMasks {
  unsigned digits; // '0' to '9'
  unsigned stops;  // a zero byte or a line feed, where the walk ends
};

#if defined(__SSE2__)

ChunkMasks scan_chunk(const char *bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
  // Shifted so that '0' to '9' become the ten smallest signed bytes.
  const __m128i shifted = _mm_add_epi8(chunk, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  return {static_cast<unsigned>(_mm_movemask_epi8(digits)),
          static_cast<unsigned>(_mm_movemask_epi8(stops))};
}

#else

// Eight bytes at a time in a plain 64-bit word. Each mask function sets the
// high bit of every matching byte, exactly: no carry crosses into the next
// byte.
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kLow7Bits = kEachByte * 0x7F;
constexpr std::uint64_t kHighBit = kEachByte * 0x80;

std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits);
}

std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t low = word & kLow7Bits;
  const std::uint64_t below_colon = kEachByte * (0x80 + '9') - low;
  const std::uint64_t from_zero = low + kEachByte * (0x80 - '0');
  return below_colon & from_zero & ~word & kHighBit;
}

// Returns one bit per byte, byte 0 lowest, from the high bits of the bytes.
unsigned gather_high_bits(std::uint64_t high_bits) {
  return static_cast<unsigned>(((high_bits >> 7) * 0x0102040810204080u) >> 56);
}

// Returns eight bytes as a word whose lowest byte is the first.
std::uint64_t load_word(const char *bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

ChunkMasks scan_chunk(const char *bytes) {
  ChunkMasks masks{0, 0};
  for (std::size_t half = 0; half < 2; ++half) {
    const std::uint64_t word = load_word(bytes + 8 * half);
    const std::uint64_t stops = zero_bytes(word) | zero_bytes(word ^ (kEachByte * '\n'));
    masks.digits |= gather_high_bits(digit_bytes(word)) << (8 * half);
    masks.stops |= gather_high_bits(stops) << (8 * half);
  }
  return masks;
}

#endif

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

std::optional<Value> extract_value(const PieceBuffer &piece) {
  DigitRun run{};
  // A chunk at a time, visiting only its digits: most bytes of a resource
  // script are not digits. The piece's own zero byte ends the walk, so the
  // stale bytes after it are never looked at.
  for (std::size_t offset = 0; offset < kPieceBufferSize; offset += kChunkSize) {
    const ChunkMasks masks = scan_chunk(piece + offset);
    unsigned digits = masks.digits;
    if (masks.stops != 0) {
      digits &= (masks.stops & (~masks.stops + 1)) - 1;
    }
    for (; digits != 0; digits &= digits - 1) {
      if (!add_digit(run, piece[offset + static_cast<std::size_t>(__builtin_ctz(digits))])) {
        return value_of(run);
      }
    }
    if (masks.stops != 0) {
      break;
    }
  }
  return value_of(run);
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
