#include "reader_check.h"

#include "conversion_run.h"
#include "number_file.h"
#include "piece_loop.h"
#include "reference_model.h"
#include "text_piece_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace vostrel::fuzz {

namespace {

[[noreturn]] void fail(const char *what, std::size_t fetch) {
  std::fprintf(stderr, "mismatch: %s (read size %zu)\n", what, fetch);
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
  // The one output file is reused: emptied each time, as the run empties it.
  if (!open_input(run_reader, path) || !open_output(run_writer, output.path) ||
      !empty_output(run_writer)) {
    fail("opening for the block converter failed", fetch);
  }
  run_reader.fetch_size = fetch;
  convert_pieces();
  close(run_reader);
  if (run_reader.error != 0 || !close(run_writer)) {
    fail("the block converter failed", fetch);
  }
  std::string records(static_cast<std::size_t>(lseek(output.fd, 0, SEEK_END)), '\0');
  if (pread(output.fd, records.data(), records.size(), 0) != static_cast<ssize_t>(records.size())) {
    fail("reading the block converter's records failed", fetch);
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

void check_input(const std::uint8_t *data, std::size_t size, bool every_read_size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const std::string expected = testing::model_records(bytes);
  const char *path = input_path(data, size);
  // Small reads put block edges everywhere, one byte at a time after every
  // character. The fuzzer reads one byte at a time only small inputs, where
  // its many calls stay cheap; a replay reads every input so, as a line cut
  // at 511 characters, with a block's edge after each, is longer than 300.
  for (const std::size_t fetch :
       {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{511}, kIoBlockSize}) {
    if (fetch == 1 && size > 300 && !every_read_size) {
      continue;
    }
    if (block_records(path, fetch) != expected) {
      fail("the block converter's records differ from the model's", fetch);
    }
  }
  // The block converter makes its bitmaps a part of a block at a time, and
  // inputs this small never reach a part's end: the input over and over
  // does, at every place in the input. Read in whole blocks (of the
  // default size) it is one block; read a part and 7 bytes at a time, a
  // block starts with the line the one before left open, and a part's edge
  // falls after it.
  if (size > 0) {
    std::string tiled;
    while (tiled.size() < 2 * kBitmapPartSize + kMaxPieceLength) {
      tiled.append(bytes);
    }
    const std::string tiled_expected = testing::model_records(tiled);
    path = input_path(reinterpret_cast<const std::uint8_t *>(tiled.data()), tiled.size());
    for (const std::size_t fetch : {kIoBlockSize, kBitmapPartSize + 7}) {
      if (fetch > kIoBlockSize) {
        continue; // a block smaller than a part never reaches its end
      }
      if (block_records(path, fetch) != tiled_expected) {
        fail("the block converter's records differ from the model's on the input repeated", fetch);
      }
    }
  }
}

} // namespace vostrel::fuzz
