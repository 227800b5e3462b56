#include "number_file.h"

namespace vostrel {

bool write_block(NumberFileWriter &writer) {
  const platform::ErrorCode error = platform::write_file(writer.file, writer.block, writer.fill);
  writer.fill = 0;
  writer.error = error;
  return error == 0;
}

bool open_output(NumberFileWriter &writer, const char *path) {
  const platform::OpenResult opened = platform::create_for_writing(path);
  writer.file = opened.file;
  writer.fill = 0;
  writer.error = opened.error;
  writer.path = path;
  writer.remove_error = 0;
  return opened.error == 0;
}

bool empty_output(NumberFileWriter &writer) {
  writer.error = platform::empty_regular_file(writer.file);
  return writer.error == 0;
}

bool close(NumberFileWriter &writer, bool run_failed) {
  const bool written = writer.error == 0 && write_block(writer);
  // Asked only of a failed run, and while the file is still open: what the
  // path names now must be the file written.
  const bool remove =
      (run_failed || !written) && platform::is_own_regular_file(writer.file, writer.path);
  const platform::ErrorCode error = platform::close_file(writer.file);
  if (remove) {
    writer.remove_error = platform::remove_file(writer.path);
  }
  if (written && error != 0) {
    writer.error = error;
    return false;
  }
  return written;
}

} // namespace vostrel
