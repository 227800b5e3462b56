#include "reader_check.h"

#include "digit_reference.h"
#include "number_file.h"
#include "text_piece_reader.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace vostrel::fuzz {

namespace {

struct ModelPiece {
  std::string text;
  std::optional<std::uint64_t> value;
};

// The file's characters: its bytes, or after a UTF-16 mark its code units,
// each an ASCII byte or 0x80 for any other unit (the reader's stand-in); a
// last odd byte is none.
std::string characters(const std::uint8_t *data, std::size_t size) {
  const bool little = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool big = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (!little && !big) {
    return std::string(reinterpret_cast<const char *>(data), size);
  }
  std::string units;
  for (std::size_t i = 2; i + 1 < size; i += 2) {
    const unsigned unit = little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1];
    units += unit < 0x80 ? static_cast<char>(unit) : '\x80';
  }
  return units;
}

// The whole conversion the plain way, written apart from the real code.
std::vector<ModelPiece> model(const std::uint8_t *data, std::size_t size) {
  const std::string chars = characters(data, size);
  std::string text;
  for (std::size_t i = 0; i < chars.size() && chars[i] != '\x1A'; ++i) {
    const bool pair = chars[i] == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n';
    if (!pair) {
      text += chars[i];
    }
  }
  std::vector<ModelPiece> pieces;
  std::string piece;
  for (std::size_t i = 0; i < text.size(); ++i) {
    piece += text[i];
    if (text[i] == '\n' || piece.size() == 511 || i + 1 == text.size()) {
      pieces.push_back({piece, std::nullopt});
      piece.clear();
    }
  }
  for (ModelPiece &p : pieces) {
    std::string digits;
    for (const char c : p.text) {
      if (c == '\0' || c == '\n') {
        break;
      }
      if (c >= '0' && c <= '9') {
        digits += c;
      }
    }
    if (digits.empty()) {
      continue;
    }
    digits.erase(0, digits.find_first_not_of('0'));
    p.value = digits.size() > 10 ? 4294967295u : digits.empty() ? 0 : std::stoull(digits);
    if (*p.value > 4294967295u) {
      p.value = 4294967295u;
    }
  }
  return pieces;
}

[[noreturn]] void fail(const char *what, std::size_t fetch, std::size_t index) {
  std::fprintf(stderr, "mismatch: %s (read size %zu, piece %zu)\n", what, fetch, index);
  std::abort();
}

// One anonymous in-memory file, reopened by name for every run.
const char *input_path(const std::uint8_t *data, std::size_t size) {
  static int fd = -1;
  static char path[64];
  if (fd < 0) {
    fd = memfd_create("vostrel-fuzz", 0);
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  if (ftruncate(fd, 0) != 0 ||
      (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
    std::perror("memfd write");
    std::abort();
  }
  return path;
}

} // namespace

void check_input(const std::uint8_t *data, std::size_t size) {
  const std::vector<ModelPiece> expected = model(data, size);
  const char *path = input_path(data, size);
  // Small reads put block edges everywhere; one byte at a time only for small
  // inputs, where its many calls stay cheap.
  for (const std::size_t fetch :
       {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{511}, kIoBlockSize}) {
    if (fetch == 1 && size > 300) {
      continue;
    }
    TextPieceReader reader;
    if (!open_input(reader, path)) {
      fail("open_input failed", fetch, 0);
    }
    reader.fetch_size = fetch;
    PieceBuffer piece;
    std::size_t index = 0;
    while (const std::optional<std::size_t> length = read_piece(reader, piece)) {
      if (index == expected.size()) {
        fail("more pieces than the model", fetch, index);
      }
      if (std::string(piece, *length) != expected[index].text || piece[*length] != '\0') {
        fail("piece bytes", fetch, index);
      }
      const std::optional<Value> value = extract_value(piece);
      if (value != expected[index].value || testing::extract_value_bytewise(piece) != value) {
        fail("value", fetch, index);
      }
      ++index;
    }
    if (index != expected.size() || reader.error != 0) {
      fail("fewer pieces than the model", fetch, index);
    }
    close(reader);
  }
}

} // namespace vostrel::fuzz
