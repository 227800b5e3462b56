#include "text_piece_reader.h"

namespace vostrel {

bool open_input(TextPieceReader &reader, const char *path) {
  const platform::OpenResult opened = platform::open_for_reading(path);
  reader.file = opened.file;
  reader.length = 0;
  reader.at_end = false;
  reader.error = opened.error;
  reader.fetch_size = kIoBlockSize;
  reader.encoding = TextEncoding::undecided;
  reader.has_odd_byte = false;
  reader.odd_byte = 0;
  return opened.error == 0;
}

bool close(TextPieceReader &reader) { return platform::close_file(reader.file) == 0; }

} // namespace vostrel
