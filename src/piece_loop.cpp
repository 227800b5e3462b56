#include "piece_loop.h"

#include "number_file.h"
#include "text_piece_reader.h"

#include <optional>

namespace vostrel::VOSTREL_COPY {

void convert_pieces() {
  TextPieceReader &reader = run_reader;
  NumberFileWriter &writer = run_writer;
  // The digit walk reads whole steps, so the bytes after a short piece's end
  // are read too, though never used. Cleared once, they are never bytes
  // that were not written.
  PieceBuffer piece{};
  bool writing = true;
  while (writing) {
    const std::optional<std::size_t> length = read_piece(reader, piece);
    if (!length) {
      break;
    }
    if (const std::optional<Value> value = extract_value(piece)) {
      writing = write_value_record(writer, *value);
    }
  }
}

} // namespace vostrel::VOSTREL_COPY
