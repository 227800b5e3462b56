#include "reader_check.h"

#include "conversion_run.h"
#include "number_file.h"
#include "piece_loop.h"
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

// An anonymous in-memory file, made once, named by its /proc path.
struct MemoryFile {
  int fd;
  char path[64];
};

MemoryFile memory_file(const char *name) {
  MemoryFile file{memfd_create(name, 0), {}};
  if (file.fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  std::snprintf(file.path, sizeof file.path, "/proc/self/fd/%d", file.fd);
  return file;
}

// The block converter's records for the input at path, read fetch bytes at a time.
std::string block_records(const char *path, std::size_t fetch) {
  static const MemoryFile output = memory_file("vostrel-fuzz-output");
  if (!open_input(run_reader, path) || !open_output(run_writer, output.path)) {
    fail("opening for the block converter failed", fetch, 0);
  }
  run_reader.fetch_size = fetch;
  convert_pieces();
  close(run_reader);
  if (run_reader.error != 0 || !close(run_writer)) {
    fail("the block converter failed", fetch, 0);
  }
  std::string records(static_cast<std::size_t>(lseek(output.fd, 0, SEEK_END)), '\0');
  if (pread(output.fd, records.data(), records.size(), 0) != static_cast<ssize_t>(records.size())) {
    fail("reading the block converter's records failed", fetch, 0);
  }
  return records;
}

// One anonymous in-memory file, reopened by name for every run.
const char *input_path(const std::uint8_t *data, std::size_t size) {
  static const MemoryFile input = memory_file("vostrel-fuzz");
  const int fd = input.fd;
  const char *path = input.path;
  if (ftruncate(fd, 0) != 0 ||
      (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
    std::perror("memfd write");
    std::abort();
  }
  return path;
}

} // namespace

namespace {

// Returns the records the pieces of the input at path give, read fetch
// bytes at a time; each piece is held to the model's when expected is set.
std::string piece_records(const char *path, std::size_t fetch,
                          const std::vector<std::string> *expected) {
  // Static, as the program's own: a large block would overflow the stack.
  static TextPieceReader reader;
  if (!open_input(reader, path)) {
    fail("open_input failed", fetch, 0);
  }
  reader.fetch_size = fetch;
  PieceBuffer piece;
  std::size_t index = 0;
  std::string records; // the pieces' records, as the number file holds them
  while (const std::optional<std::size_t> length = read_piece(reader, piece)) {
    const std::optional<Value> value = extract_value(piece);
    if (expected != nullptr) {
      if (index == expected->size()) {
        fail("more pieces than the model", fetch, index);
      }
      if (std::string(piece, *length) != (*expected)[index] || piece[*length] != '\0') {
        fail("piece bytes", fetch, index);
      }
      if (value != testing::model_value((*expected)[index])) {
        fail("value", fetch, index);
      }
    }
    if (value) {
      for (int shift = 0; shift < 32; shift += 8) {
        records += static_cast<char>(*value >> shift);
      }
    }
    ++index;
  }
  if ((expected != nullptr && index != expected->size()) || reader.error != 0) {
    fail("fewer pieces than the model", fetch, index);
  }
  close(reader);
  return records;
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
    // The block converter must write what the pieces give.
    if (block_records(path, fetch) != piece_records(path, fetch, &expected)) {
      fail("the block converter's records differ from the pieces'", fetch, 0);
    }
  }
  // The block converter makes its bitmaps a part of a block at a time, and
  // inputs this small never reach a part's end: the input over and over
  // does, at every place in the input.
  if (size > 0) {
    std::string tiled;
    while (tiled.size() < 2 * kBitmapPartSize + kMaxPieceLength) {
      tiled.append(bytes);
    }
    path = input_path(reinterpret_cast<const std::uint8_t *>(tiled.data()), tiled.size());
    if (block_records(path, kIoBlockSize) != piece_records(path, kIoBlockSize, nullptr)) {
      fail("the block converter's records differ from the pieces' on the input repeated",
           kIoBlockSize, 0);
    }
  }
}

} // namespace vostrel::fuzz
