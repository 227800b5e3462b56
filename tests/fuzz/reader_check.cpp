#include "reader_check.h"

#include "number_file.h"
#include "reference_model.h"
#include "text_piece_reader.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace vostrel::fuzz {

namespace {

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
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const std::vector<std::string> expected = testing::model_pieces(bytes);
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
      if (std::string(piece, *length) != expected[index] || piece[*length] != '\0') {
        fail("piece bytes", fetch, index);
      }
      const std::optional<Value> value = extract_value(piece);
      if (value != testing::model_value(expected[index])) {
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
